#include <gtest/gtest.h>

#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

TEST(Console, WriteFitRuleEndsRowFirst) {
  FakeHost host;
  host.console.MoveTo(5, 75);
  host.console.Write("0123456789");
  EXPECT_EQ(host.Text(6, 1, 10), "0123456789");
  EXPECT_EQ(host.Row(5), "");
  EXPECT_EQ(host.console.Column(), 11);
}

}  // namespace
}  // namespace ruk::testing

#include "host/dosview/identity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_tree.h"

namespace ruk::host::dosview {
namespace {

using testing::TempTree;

TEST(IdentityOf, TellsAnEntryFromOneThatTookItsPlace) {
  TempTree tree;
  tree.Dir("ZIPS/URK-DIR");
  tree.Dir("CANARY");
  tree.Cd("ZIPS");
  EXPECT_FALSE(IdentityOf("C:\\ZIPS\\NOTHERE"));
  const auto first = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(first);
  EXPECT_EQ(IdentityOf("URK-DIR"), first) << "relative and in another case alike";
  EXPECT_EQ(IdentityOf("urk-dir"), first);

  // A link put in the directory's place is itself, never the directory it points to.
  std::filesystem::remove(tree.Path("ZIPS/URK-DIR"));
  std::filesystem::create_directory_symlink(tree.Path("CANARY"), tree.Path("ZIPS/URK-DIR"));
  const auto link = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(link);
  EXPECT_NE(link, IdentityOf("C:\\CANARY"));
  EXPECT_NE(link, first);
}

}  // namespace
}  // namespace ruk::host::dosview

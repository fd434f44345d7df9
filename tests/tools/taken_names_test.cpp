// The names an extraction made: found again in any case (for filesystems that fold it), and
// the free names beside a taken one.
#include "tools/ziparchive/taken_names.h"

#include <gtest/gtest.h>

#include <string>

namespace ruk::tools_test {
namespace {

using tools::ziparchive::NumberedName;
using tools::ziparchive::TakenNames;

TEST(TakenNames, FoundInAnyCaseAndOnlyWhereMade) {
  TakenNames taken;
  taken.Made("Dir/Sub/", "ReadMe.TXT");
  EXPECT_TRUE(taken.MadeHere("Dir/Sub/", "ReadMe.TXT"));
  EXPECT_TRUE(taken.MadeHere("dir/SUB/", "readme.txt"));
  EXPECT_FALSE(taken.MadeHere("Dir/", "ReadMe.TXT"));
  EXPECT_FALSE(taken.MadeHere("Dir/Sub/", "ReadMe.TX"));
  EXPECT_FALSE(taken.MadeHere("", "Dir"));
  // Many names, the table grown several times: each still found, none other.
  for (int i = 0; i < 20000; ++i) taken.Made("d/", "f" + std::to_string(i));
  for (int i = 0; i < 20000; ++i) ASSERT_TRUE(taken.MadeHere("d/", "F" + std::to_string(i))) << i;
  for (int i = 20000; i < 21000; ++i) EXPECT_FALSE(taken.MadeHere("d/", "f" + std::to_string(i)));
}

TEST(TakenNames, FreeNamesNumberedBeforeTheExtension) {
  const struct {
    const char* leaf;
    const char* first;
  } kCases[] = {
      {"a.txt", "a_1.txt"},       {"noext", "noext_1"}, {".rc", ".rc_1"},
      {"x.tar.gz", "x.tar_1.gz"}, {"dots.", "dots_1."}, {"a_1.txt", "a_1_1.txt"},
  };
  for (const auto& c : kCases) EXPECT_EQ(NumberedName(c.leaf, 1), c.first) << c.leaf;
  TakenNames taken;
  EXPECT_EQ(taken.NextFree("", "a.txt"), "a_1.txt");
  EXPECT_EQ(taken.NextFree("", "A.TXT"), "A_2.TXT");  // the same name where case folds
  EXPECT_EQ(taken.NextFree("d/", "a.txt"), "a_1.txt");
  EXPECT_EQ(taken.NextFree("", "a.txt"), "a_3.txt");
}

}  // namespace
}  // namespace ruk::tools_test

/*
 * Checks that RemoveTree deletes a directory only while it is still the one whose identity the
 * caller holds, and returns nothing on success or the reason in words. IdentityOf is called before
 * a directory is replaced, because that earlier identity is what the path is compared with. Files
 * outside the target show whether a link was followed.
 */
#include "host/dosview/remains.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_tree.h"

namespace ruk::host::dosview {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;

// A canary outside the tree, and links into it from the tree.
class RemoveTreeTest : public ::testing::Test {
 protected:
  RemoveTreeTest() {
    tree.Dir("CANARY/INNER");
    tree.File("CANARY/KEEP.TXT", "keep");
    tree.File("CANARY/INNER/DEEP.TXT", "deep");
    tree.Dir("ZIPS/URK-DIR");
    // The first test passes the bare name "URK-DIR", which resolves against this directory.
    tree.Cd("ZIPS");
  }
  bool CanaryWhole() const {
    return tree.Exists("CANARY/KEEP.TXT") && tree.Exists("CANARY/INNER/DEEP.TXT");
  }
  TempTree tree;
};

TEST_F(RemoveTreeTest, EverythingGoesReadOnlyFilesIncludedAndLinksAsThemselves) {
  tree.File("ZIPS/URK-DIR/A.TXT", "a");
  tree.Dir("ZIPS/URK-DIR/SUB/DEEPER");
  tree.File("ZIPS/URK-DIR/SUB/RO.TXT", "ro", 0444);
  // Mode 0 bars opening the file, but unlinking needs write permission only on its directory.
  tree.File("ZIPS/URK-DIR/SUB/DEEPER/.hidden", "h", 0);
  fs::create_directory_symlink(tree.Path("CANARY"), tree.Path("ZIPS/URK-DIR/SUB/OUT"));
  fs::create_symlink(tree.Path("CANARY/KEEP.TXT"), tree.Path("ZIPS/URK-DIR/KEEP.LNK"));
  // Opening a FIFO for reading can block until a writer comes, so removal must not depend on
  // opening each entry.
  ASSERT_EQ(mkfifo(tree.Path("ZIPS/URK-DIR/PIPE").c_str(), 0644), 0);
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  EXPECT_EQ(RemoveTree("URK-DIR", *made), std::nullopt);
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(tree.Exists("ZIPS"));
  EXPECT_TRUE(CanaryWhole());
}

TEST_F(RemoveTreeTest, AnotherEntryInItsPlaceIsLeftAlone) {
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  // The directory moved away and something else put there: a directory, a link to one.
  fs::rename(tree.Path("ZIPS/URK-DIR"), tree.Path("ZIPS/MOVED"));
  // The first directory still exists under its new name, so this one cannot be given its inode
  // number.
  tree.Dir("ZIPS/URK-DIR");
  tree.File("ZIPS/URK-DIR/THEIRS.TXT", "theirs");
  EXPECT_EQ(RemoveTree("C:\\ZIPS\\URK-DIR", *made), "it is no longer the directory this run made");
  EXPECT_TRUE(tree.Exists("ZIPS/URK-DIR/THEIRS.TXT"));

  fs::remove_all(tree.Path("ZIPS/URK-DIR"));
  fs::create_directory_symlink(tree.Path("CANARY"), tree.Path("ZIPS/URK-DIR"));
  // Taken with the link already in place, so the refusal below does not rest on the outdated
  // identity in made.
  const auto link = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(link);
  EXPECT_EQ(RemoveTree("C:\\ZIPS\\URK-DIR", *link), "it is no longer the directory this run made");
  EXPECT_TRUE(fs::is_symlink(tree.Path("ZIPS/URK-DIR")));
  EXPECT_TRUE(CanaryWhole());

  EXPECT_EQ(RemoveTree("C:\\ZIPS\\NOTHERE", *made), "it cannot be found");
}

TEST_F(RemoveTreeTest, ATreeTooDeepIsRemovedAsFarAsItGoesAndSaysWhy) {
  std::string deep = "ZIPS/URK-DIR";
  // Adds 600 characters, far below Linux's 4096-byte path limit, so depth is what stops the
  // removal.
  for (int level = 0; level < 300; ++level) deep += "/D";
  tree.Dir(deep);
  tree.File("ZIPS/URK-DIR/A.TXT", "a");
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  EXPECT_EQ(RemoveTree("C:\\ZIPS\\URK-DIR", *made), "it is nested too deeply");
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR/A.TXT")) << "what could go went";
  EXPECT_TRUE(tree.Exists("ZIPS/URK-DIR/D"));
}

}  // namespace
}  // namespace ruk::host::dosview

/*
 * Tests RemoveTree, which deletes a directory tree only while it is still the one whose identity
 * was taken earlier with IdentityOf. Each test builds a tree under ZIPS/URK-DIR, records its
 * identity, changes something and checks both the words given for a refusal and what is left on
 * disk. A canary directory beside it is linked to or mounted into the tree, and it must come
 * through whole. Two tests need special rights and are skipped without them: one mounts file
 * systems and the other acts as another user.
 */
#include "host/dosview/remains.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/as_nobody.h"
#include "tests/support/temp_tree.h"
#include "tests/support/test_mount.h"

namespace ruk::host::dosview {
namespace {

namespace fs = std::filesystem;
using testing::TempTree;
using testing::TestMount;

// Why the removal did not finish ("" when it did).
std::string WhyNot(const base::Result<void>& removed) {
  // Turns success into an empty string, so a test can compare one value and a failure shows its
  // reason in the output.
  return removed ? "" : removed.failure().words;
}

// A canary outside the tree, and links into it from the tree.
class RemoveTreeTest : public ::testing::Test {
 protected:
  // The current directory becomes ZIPS, so the tests can name the tree as URK-DIR or by its full
  // path.
  RemoveTreeTest() {
    tree.Dir("CANARY/INNER");
    tree.File("CANARY/KEEP.TXT", "keep");
    tree.File("CANARY/INNER/DEEP.TXT", "deep");
    tree.Dir("ZIPS/URK-DIR");
    tree.Cd("ZIPS");
  }
  // The deep file is checked as well, since a removal that followed a link could empty a
  // subdirectory first.
  bool CanaryWhole() const {
    return tree.Exists("CANARY/KEEP.TXT") && tree.Exists("CANARY/INNER/DEEP.TXT");
  }
  TempTree tree;
};

TEST_F(RemoveTreeTest, EverythingGoesReadOnlyFilesIncludedAndLinksAsThemselves) {
  tree.File("ZIPS/URK-DIR/A.TXT", "a");
  tree.Dir("ZIPS/URK-DIR/SUB/DEEPER");
  tree.File("ZIPS/URK-DIR/SUB/RO.TXT", "ro", 0444);
  // The file's own mode, even 0, must not matter: deleting a name needs write permission on the
  // directory that holds it, not on the file.
  tree.File("ZIPS/URK-DIR/SUB/DEEPER/.hidden", "h", 0);
  fs::create_directory_symlink(tree.Path("CANARY"), tree.Path("ZIPS/URK-DIR/SUB/OUT"));
  fs::create_symlink(tree.Path("CANARY/KEEP.TXT"), tree.Path("ZIPS/URK-DIR/KEEP.LNK"));
  // Opening a pipe for reading would wait for a writer, so this entry would hang a removal that
  // opened what it deletes.
  ASSERT_EQ(mkfifo(tree.Path("ZIPS/URK-DIR/PIPE").c_str(), 0644), 0);
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  EXPECT_EQ(WhyNot(RemoveTree("URK-DIR", *made)), "");
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(tree.Exists("ZIPS"));
  EXPECT_TRUE(CanaryWhole());
}

TEST_F(RemoveTreeTest, AnotherEntryInItsPlaceIsLeftAlone) {
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  // The directory moved away and something else put there: a directory, a link to one.
  fs::rename(tree.Path("ZIPS/URK-DIR"), tree.Path("ZIPS/MOVED"));
  // The new directory has the same path as the recorded one but is another entry, so the path
  // alone must not be enough to delete it.
  tree.Dir("ZIPS/URK-DIR");
  tree.File("ZIPS/URK-DIR/THEIRS.TXT", "theirs");
  EXPECT_EQ(WhyNot(RemoveTree("C:\\ZIPS\\URK-DIR", *made)),
            "it is no longer the directory this run made");
  EXPECT_TRUE(tree.Exists("ZIPS/URK-DIR/THEIRS.TXT"));

  fs::remove_all(tree.Path("ZIPS/URK-DIR"));
  fs::create_directory_symlink(tree.Path("CANARY"), tree.Path("ZIPS/URK-DIR"));
  // Here the identity is the link's own, so it does match what stands at the path. The refusal
  // must come from the entry not being a directory.
  const auto link = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(link);
  EXPECT_EQ(WhyNot(RemoveTree("C:\\ZIPS\\URK-DIR", *link)),
            "it is no longer the directory this run made");
  EXPECT_TRUE(fs::is_symlink(tree.Path("ZIPS/URK-DIR")));
  EXPECT_TRUE(CanaryWhole());

  // A path with nothing at it gets its own words, apart from those for a replaced directory.
  EXPECT_EQ(WhyNot(RemoveTree("C:\\ZIPS\\NOTHERE", *made)), "it cannot be found");
}

TEST_F(RemoveTreeTest, ATreeTooDeepIsRemovedAsFarAsItGoesAndSaysWhy) {
  std::string deep = "ZIPS/URK-DIR";
  // 300 levels are more than RemoveTree will descend. It gives up on that branch but still deletes
  // the file beside it, so a failure can leave a partly emptied tree.
  for (int level = 0; level < 300; ++level) deep += "/D";
  tree.Dir(deep);
  tree.File("ZIPS/URK-DIR/A.TXT", "a");
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  EXPECT_EQ(WhyNot(RemoveTree("C:\\ZIPS\\URK-DIR", *made)), "it is nested too deeply");
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR/A.TXT")) << "what could go went";
  EXPECT_TRUE(tree.Exists("ZIPS/URK-DIR/D"));
}

// A directory mounted in the tree or on it (the canary bound there from the same filesystem,
// a tmpfs, the tree bound onto itself) is never entered; the rest goes.
TEST_F(RemoveTreeTest, AMountPointInTheTreeOrOnItIsLeftAsItIs) {
  // The helper returns the reason why mounting is not possible here, or an empty string when it
  // is.
  if (const std::string& why = testing::OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    const char* source;  // below the tree's root; "" for a tmpfs
    const char* target;
    const char* why;
  };
  const Case cases[] = {
      {"the canary bound inside", "CANARY", "ZIPS/URK-DIR/SUB",
       "a directory in it is a mount point, left as it is"},
      {"a tmpfs inside", "", "ZIPS/URK-DIR/SUB",
       "a directory in it is a mount point, left as it is"},
      {"the tree bound onto itself", "ZIPS/URK-DIR", "ZIPS/URK-DIR",
       "it is a mount point, left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree.Dir("ZIPS/URK-DIR/SUB");
    tree.File("ZIPS/URK-DIR/A.TXT", "a");
    // Taken before the mount, as a run would take it when it makes the directory. In the last case
    // the words must name the mount point, not a replaced directory.
    const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
    ASSERT_TRUE(made);
    const std::string source = c.source;
    TestMount mount(source.empty() ? "" : tree.Path(source), tree.Path(c.target));
    ASSERT_EQ(mount.Error(), "");
    // Written after the mount, so the file lies on the tmpfs and not in the directory that the
    // tmpfs covers.
    if (source.empty()) tree.File(std::string(c.target) + "/MINE.TXT", "mine");
    EXPECT_EQ(WhyNot(RemoveTree("C:\\ZIPS\\URK-DIR", *made)), c.why);
    EXPECT_TRUE(CanaryWhole());
    if (source.empty()) {
      EXPECT_TRUE(tree.Exists(std::string(c.target) + "/MINE.TXT"));
    }
    // With the mount inside, everything beside it goes, A.TXT included. When the tree itself is
    // the mount point, nothing in it is touched and A.TXT stays.
    EXPECT_EQ(tree.Exists("ZIPS/URK-DIR/A.TXT"), source == "ZIPS/URK-DIR");
    // The mount has to be undone before the cleanup below, or remove_all would work through it
    // into the canary.
    mount.Undo();
    EXPECT_TRUE(tree.Exists(c.target)) << "the mount point stays";
    fs::remove_all(tree.Path("ZIPS/URK-DIR"));
    tree.Dir("ZIPS/URK-DIR");
  }
}

// Directories extracted without write permission (as the unarchiver restores them) are no
// obstacle to the owner, who is not root here: each is given write permission and emptied.
TEST_F(RemoveTreeTest, ReadOnlyDirectoriesGoForTheirOwnerToo) {
  // Root ignores permission bits, so the read-only directories would prove nothing unless the
  // removal ran as another user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  tree.Dir("ZIPS/URK-DIR/RO/INNER");
  tree.File("ZIPS/URK-DIR/RO/INNER/F.TXT", "f", 0444);
  tree.File("ZIPS/URK-DIR/RO/G.TXT", "g");
  tree.Dir("ZIPS/URK-DIR/SEARCH");
  tree.File("ZIPS/URK-DIR/SEARCH/H.TXT", "h");
  // ZIPS itself is handed over too, because removing URK-DIR needs write permission in its parent.
  testing::GiveToNobody(tree.Path("ZIPS"));
  // The other user must be able to pass through the root of the tree to reach ZIPS.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  for (const char* directory : {"ZIPS/URK-DIR/RO/INNER", "ZIPS/URK-DIR/RO"}) {
    ASSERT_EQ(chmod(tree.Path(directory).c_str(), 0555), 0);
  }
  // The owner may read and search this directory but not write to it, so H.TXT cannot be deleted
  // until the mode is changed.
  ASSERT_EQ(chmod(tree.Path("ZIPS/URK-DIR/SEARCH").c_str(), 0511), 0);
  const auto made = IdentityOf("C:\\ZIPS\\URK-DIR");
  ASSERT_TRUE(made);
  EXPECT_EQ(testing::AsNobody([&] { return RemoveTree("C:\\ZIPS\\URK-DIR", *made) ? 0 : 1; }), 0);
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

}  // namespace
}  // namespace ruk::host::dosview

// The removal of the scan's work directory on a way out by a signal, called directly: the
// marked tree goes with everything in it, links inside it are removed and never followed,
// and a link put in the tree's place is left alone with what it points to.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/extraction_depth.h"
#include "host/abandoned_tree.h"
#include "host/dos_view.h"
#include "host/dosview/abandon.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/test_mount.h"

namespace ruk::testing {
namespace {

class AbandonedTree : public FaultTest {
 protected:
  std::string DosPath(const char* name) const {
    return *host::dosview::ToDosPath((work_ / name).string());
  }
};

TEST_F(AbandonedTree, TheMarkedTreeGoesAndNothingOutsideIt) {
  fs::create_directories(work_ / "URK-DIR" / "A" / "B" / "C");
  WriteFile(work_ / "URK-DIR" / "A" / "B" / "C" / "F.TXT", "f");
  WriteFile(work_ / "URK-DIR" / "TOP.TXT", "t");
  fs::create_directory_symlink(canary_, work_ / "URK-DIR" / "A" / "OUT");
  fs::create_symlink(canary_ / "precious.txt", work_ / "URK-DIR" / "P.LNK");
  ASSERT_EQ(::mkfifo((work_ / "URK-DIR" / "A" / "FIFO").c_str(), 0644), 0);
  WriteFile(work_ / "KEEP.TXT", "beside");
  host::dosview::RemoveIfEndedBySignal(DosPath("URK-DIR"));
  host::abandoned_tree::Remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "URK-DIR")));
  EXPECT_EQ(FileBytes(work_ / "KEEP.TXT"), "beside");
  ExpectCanaryUnchanged();
}

TEST_F(AbandonedTree, TheDeepestTreeAnExtractionMakesGoes) {
  // A file and a directory as deep as an extracted name may go.
  fs::path deepest = work_ / "URK-DIR";
  for (std::size_t level = 1; level < base::kMaxExtractedDepth; ++level) deepest /= "D";
  fs::create_directories(deepest / "LAST");
  WriteFile(deepest / "F.TXT", "f");
  host::dosview::RemoveIfEndedBySignal(DosPath("URK-DIR"));
  host::abandoned_tree::Remove();
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "URK-DIR")));
}

TEST_F(AbandonedTree, ALinkInTheTreesPlaceIsLeftAlone) {
  host::dosview::RemoveIfEndedBySignal(DosPath("URK-DIR"));  // not there yet
  fs::create_directory_symlink(canary_, work_ / "URK-DIR");
  host::abandoned_tree::Remove();
  EXPECT_TRUE(fs::is_symlink(work_ / "URK-DIR"));
  ExpectCanaryUnchanged();
}

TEST_F(AbandonedTree, AnUnmarkedTreeStays) {
  fs::create_directories(work_ / "URK-DIR" / "A");
  host::dosview::RemoveIfEndedBySignal(DosPath("URK-DIR"));
  host::dosview::KeepIfEndedBySignal();
  host::abandoned_tree::Remove();
  EXPECT_TRUE(fs::is_directory(work_ / "URK-DIR" / "A"));
}

// A directory mounted in the tree (the canary bound there, a tmpfs) or on the tree itself
// is never entered: what it shows stays, the rest of the tree goes.
TEST_F(AbandonedTree, AMountPointInTheTreeOrOnItIsLeftAsItIs) {
  if (const std::string& why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    bool tmpfs;
    bool on_the_tree;
  };
  for (const Case& c :
       {Case{"the canary bound inside", false, false}, Case{"a tmpfs inside", true, false},
        Case{"the canary bound onto the tree", false, true}}) {
    SCOPED_TRACE(c.what);
    fs::create_directories(work_ / "URK-DIR" / "A" / "M");
    WriteFile(work_ / "URK-DIR" / "TOP.TXT", "t");
    const fs::path target = c.on_the_tree ? work_ / "URK-DIR" : work_ / "URK-DIR" / "A" / "M";
    TestMount mount(c.tmpfs ? "" : canary_.string(), target.string());
    ASSERT_EQ(mount.Error(), "");
    if (c.tmpfs) WriteFile(target / "MINE.TXT", "mine");
    host::dosview::RemoveIfEndedBySignal(DosPath("URK-DIR"));
    host::abandoned_tree::Remove();
    if (c.tmpfs) {
      EXPECT_EQ(FileBytes(target / "MINE.TXT"), "mine");
    }
    mount.Undo();
    ExpectCanaryUnchanged();
    EXPECT_TRUE(fs::is_directory(target)) << "the mount point stays";
    EXPECT_EQ(fs::exists(work_ / "URK-DIR" / "TOP.TXT"), c.on_the_tree);
    fs::remove_all(work_ / "URK-DIR");
  }
}

// Directories extracted without write permission go for their owner, who is not root here.
TEST_F(AbandonedTree, ReadOnlyDirectoriesGoForTheirOwnerToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  fs::create_directories(work_ / "URK-DIR" / "RO" / "INNER");
  WriteFile(work_ / "URK-DIR" / "RO" / "INNER" / "F.TXT", "f");
  WriteFile(work_ / "URK-DIR" / "RO" / "G.TXT", "g");
  GiveToNobody(work_);
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((work_ / "URK-DIR" / "RO" / "INNER").c_str(), 0555), 0);
  ASSERT_EQ(chmod((work_ / "URK-DIR" / "RO").c_str(), 0555), 0);
  const std::string dos = DosPath("URK-DIR");
  EXPECT_EQ(AsNobody([&] {
              host::dosview::RemoveIfEndedBySignal(dos);
              host::abandoned_tree::Remove();
              return 0;
            }),
            0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(work_ / "URK-DIR")));
  ExpectCanaryUnchanged();
}

}  // namespace
}  // namespace ruk::testing

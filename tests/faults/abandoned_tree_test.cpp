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

}  // namespace
}  // namespace ruk::testing

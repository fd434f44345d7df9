// The tree scan over an extracted tree in which someone mounts a directory (a bind mount of a
// canary tree outside, or a tmpfs) before the walk or while SCAN runs: the mounted directory
// is never entered, emptied or removed, the log says so in one line, the archive is not fully
// scanned, and the rest of the tree is scanned and removed as always.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "process/passes.h"
#include "tests/process/pass_fixture.h"
#include "tests/support/test_mount.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;

class MountPointTest : public PassTest {
 protected:
  void SetUp() override {
    if (const std::string& why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
    tree.Dir("CANARY/R");  // named as a directory of the tree
    tree.File("CANARY/KEEP.COM", "keep");
    tree.File("CANARY/R/DEEP.COM", "deep");
    tree.Dir("ZIPS/URK-DIR/P/R");
    tree.File("ZIPS/URK-DIR/P/R/r.com", "r");
    tree.File("ZIPS/URK-DIR/P/p.com", "p");
    tree.Dir("ZIPS/URK-DIR/Q");
    tree.File("ZIPS/URK-DIR/Q/q.com", "q");
    tree.File("ZIPS/URK-DIR/top.com", "t");
  }
  void TearDown() override { mounted.reset(); }

  // Mounts the canary (or a tmpfs holding a file of its own) onto `relative`.
  void MountOnto(const std::string& relative, bool tmpfs) {
    mounted = std::make_unique<TestMount>(tmpfs ? "" : tree.Path("CANARY"), tree.Path(relative));
    ASSERT_EQ(mounted->Error(), "");
    if (tmpfs) tree.File(relative + "/MINE.COM", "mine");
  }
  Lines Mounted(const std::string& relative) const { return Listing(tree.Path(relative)); }

  std::unique_ptr<TestMount> mounted;
  process::TreeOutcome outcome;
};

struct Case {
  const char* what;
  const char* target;    // below ZIPS, where the mount goes
  const char* scanning;  // mounted when SCAN starts on the directory ending so; "" before
  bool tmpfs;
  const char* notice;  // the walk's line
};

TEST_F(MountPointTest, AMountedDirectoryIsLeftAsItIsAndSaidInOneLine) {
  const Case cases[] = {
      {"bind mount before the walk", "URK-DIR/Q", "", false, "URK-DIR\\Q"},
      {"tmpfs before the walk", "URK-DIR/Q", "", true, "URK-DIR\\Q"},
      {"bind mount while SCAN scans it", "URK-DIR/Q", "URK-DIR\\Q /", false, "URK-DIR\\Q"},
      {"tmpfs while SCAN scans it", "URK-DIR/Q", "URK-DIR\\Q /", true, "URK-DIR\\Q"},
      {"bind mount above the directory scanned", "URK-DIR/P", "URK-DIR\\P\\R /", false,
       "URK-DIR\\P\\R"},
      {"bind mount onto the work directory", "URK-DIR", "", false, "URK-DIR"},
  };
  const Lines canary = Mounted("CANARY");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    log.clear();
    outcome = {};
    console.ClearScreen();
    const std::string target = std::string("ZIPS/") + c.target;
    if (std::string(c.scanning).empty()) {
      MountOnto(target, c.tmpfs);
    } else {
      runner.on_run = [&](const std::string& line) {
        if (!mounted && line.find(c.scanning) != std::string::npos) MountOnto(target, c.tmpfs);
      };
    }
    if (HasFatalFailure()) return;
    process::ScanTree(console, commands, settings, "C:\\ZIPS\\URK-DIR", "MOUNT.ZIP", outcome);
    runner.on_run = nullptr;

    EXPECT_TRUE(outcome.not_fully_scanned);
    const std::string notice =
        std::string(c.notice) + " is a mount point, left as it is: MOUNT.ZIP not fully scanned";
    int shown = 0;
    for (int row = 1; row <= 25; ++row) shown += host.Row(row) == notice ? 1 : 0;
    EXPECT_EQ(shown, 1) << notice;
    EXPECT_EQ(Mounted(target), c.tmpfs ? Lines{"MINE.COM"} : canary)
        << "nothing in the mounted directory was deleted";
    for (const auto& line : log) {
      EXPECT_EQ(line.find("SCAN C:\\ZIPS\\URK-DIR\\Q\\R"), std::string::npos)
          << "the mounted tree is never entered";
    }
    mounted.reset();
    EXPECT_EQ(Mounted("CANARY"), canary);
    if (std::string(c.target) != "URK-DIR") {
      // The rest of the tree went; only the directories holding the mount point stay.
      EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR/top.com"));
      EXPECT_TRUE(std::string(c.target) == "URK-DIR/P" || !tree.Exists("ZIPS/URK-DIR/P"));
    }
    std::filesystem::remove_all(tree.Path("ZIPS/URK-DIR"));
  }
}

}  // namespace
}  // namespace ruk::testing

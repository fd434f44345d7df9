// The passes shown to a watcher other than the person at the screen: every step reaches it,
// and the waits are its own, so an unattended run makes none.
#include "process/pass_watcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/file_ops.h"
#include "process/passes.h"
#include "tests/process/pass_fixture.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;

// Takes every event as a line and makes no wait.
class RecordingWatcher : public process::PassWatcher {
 public:
  // Records the seconds asked for instead of waiting, so the fake clock must still stand at zero
  // after both passes.
  void Pause(screen::Console&, int pause_seconds) override {
    events.push_back("pause " + std::to_string(pause_seconds));
  }
  void ScanCompletedPrompt(screen::Console&) override { events.emplace_back("prompt"); }
  void ArchiveBegun(bool scan_pass, int row, int count, std::string_view name) override {
    events.push_back(std::string(scan_pass ? "scan " : "stamp ") + std::to_string(row) + "/" +
                     std::to_string(count) + " " + std::string(name));
  }
  // The bar keeps the two texts apart: "commented 1 Failed   |" shows both the blanks that end
  // `shown` and a `cause` that is empty.
  void StepDone(process::Step step, int status, std::string_view shown,
                std::string_view cause) override {
    events.push_back(std::string(step == process::Step::kStamp ? "stamped " : "commented ") +
                     std::to_string(status) + " " + std::string(shown) + "|" + std::string(cause));
  }
  void Notice(std::string_view text) override { events.push_back("notice " + std::string(text)); }
  Lines events;
};

class PassWatcherTest : public PassTest {};

TEST_F(PassWatcherTest, EveryStepReachesItAndNoWaitIsMadeButItsOwn) {
  host::fileops::MarkerFile marker;
  ASSERT_TRUE(host::fileops::CreateMarker("RUK.PRO", marker).ok());
  runner.archives["A.ZIP"] = {"SUB/", "SUB/A.TXT"};
  // Only two lines exit with 1, matched by how they begin: the extraction of B.ZIP and its PKZIP
  // -z run. A.ZIP succeeds throughout, so every failure below belongs to row 2.
  runner.status = [](const std::string& line) {
    return line.rfind("PKUNZIP -dq B.ZIP", 0) == 0 || line.rfind("PKZIP -z B.ZIP", 0) == 0 ? 1 : 0;
  };
  // This key must still be pending at the end: a pass that waited at the screen by itself would
  // have taken it.
  host.keys.Script({"k"});
  RecordingWatcher watcher;
  const dirsvc::ZipTable table = Table({"A.ZIP", "B.ZIP"});
  process::StampAndComment(console, commands, settings, table, 2, "RUK.PRO", marker, failed,
                           watcher);
  // Both passes add to the same `failed`. B.ZIP fails once in each, and its row number 2 is still
  // expected only once.
  process::ScanArchives(console, commands, settings, "C:\\ZIPS", table, 2, "\\URK-DIR", failed,
                        infected, {}, watcher);
  // A pause follows each archive of the stamping pass, whether its steps succeeded or not. The
  // scan pass asks for no pause and ends with one prompt.
  EXPECT_EQ(watcher.events,
            (Lines{"stamp 1/2 A.ZIP", "stamped 0 Completed|", "commented 0 None|", "pause 1",
                   "stamp 2/2 B.ZIP", "stamped 0 Completed|", "commented 1 Failed   |", "pause 1",
                   "scan 1/2 A.ZIP", "scan 2/2 B.ZIP",
                   "notice PKUNZIP could not extract all of B.ZIP: not fully scanned", "prompt"}));
  EXPECT_EQ(host.clock.Elapsed(), std::chrono::nanoseconds(0)) << "no pause of the screen's";
  EXPECT_EQ(host.keys.Pending(), 1u) << "no key waited for";
  EXPECT_EQ(failed, (process::FailedArchives{2}));
  EXPECT_TRUE(host::fileops::DeleteMarker("RUK.PRO", marker).ok());
}

}  // namespace
}  // namespace ruk::testing

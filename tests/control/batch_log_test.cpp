// The unattended run's log: what each kind of event becomes, what --quiet keeps, the
// progress line.
#include "control/batch_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruk::control {
namespace {

// Keeps the three outputs apart, so a test can tell a log line from a complaint or a progress
// text. It must outlive the log made from it, whose writers hold references to it.
struct Recorded {
  std::vector<std::string> lines;
  std::vector<std::string> complaints;
  std::vector<std::string> progress;
};

// Without with_progress the progress writer stays empty. The two line writers return true, which
// tells the log that the line was written.
BatchLog MakeLog(Recorded& recorded, bool quiet, bool with_progress) {
  BatchLog::ProgressWriter progress;
  if (with_progress) {
    progress = [&recorded](std::string_view text) { recorded.progress.emplace_back(text); };
  }
  return BatchLog(
      quiet,
      [&recorded](std::string_view line) {
        recorded.lines.emplace_back(line);
        return true;
      },
      [&recorded](std::string_view line) {
        recorded.complaints.emplace_back(line);
        return true;
      },
      progress);
}

// Builds the result of a finished command: its command line, the lines it printed, its exit status
// and whether it was refused.
host::CommandOutput Output(std::string_view line, std::vector<std::string> lines, int status,
                           bool refused = false) {
  host::CommandOutput output{line, std::move(lines), {}};
  output.result.exit_status = status;
  output.result.refused = refused;
  return output;
}

// One archive's events, the same for both modes.
void FeedARun(BatchLog& log) {
  // The first argument tells the passes apart: false while stamping, true while scanning. Then
  // come the archive's number, the total and the name that starts the following log lines.
  log.ArchiveBegun(false, 1, 2, "A.ZIP");
  log.CommandEnded(Output("PKZIP -!a A.ZIP RUK.PRO > NUL", {}, 0));
  log.StepDone(process::Step::kStamp, 0, "Completed", "");
  log.CommandEnded(Output("PKZIP -z A.ZIP < GONE.TXT > NUL", {"File not found"}, 1, true));
  // No reason is given here, so the log takes it from what the command before it printed: "Failed
  // (File not found)". The blanks that pad the result are dropped.
  log.StepDone(process::Step::kComment, -1, "Failed   ", "");
  log.ArchiveBegun(false, 2, 2, "B.ZIP");
  // A reason that is given is used as it stands, and the status 75 does not appear in the line.
  log.StepDone(process::Step::kStamp, 75, "Failed   ", "RUK.PRO was replaced, not stamped");
  // Nothing was printed, so the status has to explain the failure: 137 is 128 + 9, logged as ended
  // by signal 9.
  log.CommandEnded(Output("PKZIP -z B.ZIP < NUL > NUL", {}, 137));
  log.StepDone(process::Step::kComment, 137, "Failed   ", "");
  log.ArchiveBegun(true, 1, 2, "A.ZIP");
  // The empty first line of the output gets no log line.
  log.CommandEnded(Output("SCAN C:\\Z\\URK-DIR\\SUB /NOPAUSE",
                          {"", "Signatures: x.ndb, 1 signature", "Files scanned: 1"}, 0));
  log.Error({53, "deleting C:\\Z\\URK-DIR\\*.*"});
  log.CommandEnded(Output("SCAN C:\\Z\\URK-DIR /NOPAUSE",
                          {"Signatures: x.ndb, 1 signature", "Infected: E.COM -- Eicar",
                           "Not scanned: F.BIN -- damaged", "Files scanned: 2"},
                          3));
  log.Notice("SCAN could not fully scan C:\\Z\\URK-DIR of A.ZIP");
  // From here on no archive is current, so the summary is logged under "ruk:" instead of "A.ZIP:".
  log.LeaveArchive();
  log.Say("2 files processed, 2 failed, 1 infected!", true);
}

TEST(BatchLog, WritesALineForEveryStepNamingItsArchive) {
  Recorded recorded;
  BatchLog log = MakeLog(recorded, false, false);
  FeedARun(log);
  EXPECT_EQ(recorded.lines,
            (std::vector<std::string>{
                "A.ZIP: stamp: Completed",
                "A.ZIP: PKZIP: File not found",
                "A.ZIP: comment: Failed (File not found)",
                "B.ZIP: stamp: Failed (RUK.PRO was replaced, not stamped)",
                "B.ZIP: comment: Failed (PKZIP was ended by signal 9)",
                "A.ZIP: SCAN: Signatures: x.ndb, 1 signature",
                "A.ZIP: SCAN: Files scanned: 1",
                "A.ZIP: File not found (error 53) while deleting C:\\Z\\URK-DIR\\*.*",
                "A.ZIP: SCAN: Signatures: x.ndb, 1 signature",
                "A.ZIP: SCAN: Infected: E.COM -- Eicar",
                "A.ZIP: SCAN: Not scanned: F.BIN -- damaged",
                "A.ZIP: SCAN: Files scanned: 2",
                "A.ZIP: SCAN could not fully scan C:\\Z\\URK-DIR of A.ZIP",
                "ruk: 2 files processed, 2 failed, 1 infected!",
            }));
  EXPECT_TRUE(recorded.complaints.empty());
}

// Half of the fourteen lines remain. Completed steps, signature and file counts go, and so do
// PKZIP's own message, which the failed step already quotes, and the error 53 line.
TEST(BatchLog, QuietKeepsFindingsFailuresAndTheSummary) {
  Recorded recorded;
  BatchLog log = MakeLog(recorded, true, false);
  FeedARun(log);
  EXPECT_EQ(recorded.lines, (std::vector<std::string>{
                                "A.ZIP: comment: Failed (File not found)",
                                "B.ZIP: stamp: Failed (RUK.PRO was replaced, not stamped)",
                                "B.ZIP: comment: Failed (PKZIP was ended by signal 9)",
                                "A.ZIP: SCAN: Infected: E.COM -- Eicar",
                                "A.ZIP: SCAN: Not scanned: F.BIN -- damaged",
                                "A.ZIP: SCAN could not fully scan C:\\Z\\URK-DIR of A.ZIP",
                                "ruk: 2 files processed, 2 failed, 1 infected!",
                            }));
}

// Status 2 comes with no line about a particular file. Picking out findings alone would leave
// nothing to explain the failed scan, so the output is kept even with quiet on.
TEST(BatchLog, QuietKeepsAllOfAnIncompleteScanThatSaysNoFile) {
  Recorded recorded;
  BatchLog log = MakeLog(recorded, true, false);
  log.ArchiveBegun(true, 1, 1, "A.ZIP");
  log.CommandEnded(
      Output("SCAN C:\\Z\\URK-DIR /NOPAUSE", {"No signature database could be loaded: gone"}, 2));
  EXPECT_EQ(recorded.lines,
            (std::vector<std::string>{"A.ZIP: SCAN: No signature database could be loaded: gone"}));
}

TEST(BatchLog, ControlBytesNeverReachTheLog) {
  Recorded recorded;
  BatchLog log = MakeLog(recorded, false, false);
  log.ArchiveBegun(false, 1, 1, "A.ZIP");
  // The escape byte is also in the command line, but only the program's name is taken from there.
  // In the message, 0x1B becomes the four characters \x1B, so a terminal showing the log does not
  // act on it.
  log.CommandEnded(Output("PKZIP -z A.ZIP < \x1b[2J > NUL", {"Cannot read \x1b[2J\x07"}, 1, true));
  ASSERT_EQ(recorded.lines.size(), 1u);
  EXPECT_EQ(recorded.lines[0], "A.ZIP: PKZIP: Cannot read \\x1B[2J\\x07");
}

TEST(BatchLog, ProgressNamesTheArchiveAndWhatIsLeftAndIsErasedAtTheEnd) {
  Recorded recorded;
  BatchLog log = MakeLog(recorded, false, true);
  // What is left includes the archive being worked on: at the first, 1,500,000,000 + 600,000,000 +
  // 512 bytes give 2.1 GB, at the third its own 512 bytes. The closing empty text erases the line.
  log.SetArchiveSizes({1'500'000'000, 600'000'000, 512});
  log.ArchiveBegun(false, 1, 3, "A.ZIP");
  log.ArchiveBegun(true, 3, 3, "C.ZIP");
  log.EndProgress();
  EXPECT_EQ(recorded.progress,
            (std::vector<std::string>{"stamping archive 1 of 3, A.ZIP, 2.1 GB left",
                                      "scanning archive 3 of 3, C.ZIP, 512 bytes left", ""}));
  EXPECT_TRUE(recorded.lines.empty()) << "the progress line is not the log";
}

// Only the second of three writes fails. The flag must still be set after the third succeeds, so a
// caller can ask once at the end.
TEST(BatchLog, AFailedWriteIsKept) {
  bool accept = true;
  BatchLog log(false, [&accept](std::string_view) { return accept; }, {});
  log.Say("one", true);
  EXPECT_FALSE(log.WriteFailed());
  accept = false;
  log.Say("two", true);
  accept = true;
  log.Say("three", true);
  EXPECT_TRUE(log.WriteFailed());
}

}  // namespace
}  // namespace ruk::control

// The command interpreter of an unattended run: the interactive runner's lines, tools and
// redirections, no terminal, each program's output handed over as lines when it ends.
#include "host/runner/log_command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/runner/runner_fixture.h"

namespace ruk::testing {
namespace {

// One call of the output callback, kept as copies so that a test can look at it after the runner
// is gone.
struct Seen {
  std::string line;
  std::vector<std::string> lines;
  host::RunResult result;
};

// Each test gets a fresh drive C: and tools directory from RunnerTest, and seen_ collects what the
// runner hands over while Records() tells what the program itself saw.
class LogRunner : public RunnerTest {
 protected:
  // All three names are copies of the one test tool: PKZIP and SCAN write a record of their run,
  // EMIT only prints its decoded arguments. The alarm ends a hung run after 60 seconds, and the
  // destructor cancels it so that it can't fire in a later test.
  LogRunner() {
    for (const char* tool : {"PKZIP", "SCAN", "EMIT"}) AddTool(tool);
    WriteFile(Zips() + "/data.zip", "zip");
    WriteFile(Zips() + "/NOTE.TXT", "a comment\n");
    alarm(60);
  }
  ~LogRunner() override { alarm(0); }

  // Makes a new runner for each line, on the fixture's surface and queue. seen_ grows with each
  // call, so a test that runs several lines and counts entries must clear it in between.
  host::RunResult RunLogged(std::string_view line,
                            const host::CommandEnvironment& environment = {}) {
    host::runner::LogCommandRunner runner(ToolsDir(), [this](const host::CommandOutput& output) {
      seen_.push_back({std::string(output.command_line), output.lines, output.result});
    });
    return runner.Run(line, environment, host_.surface, queue_);
  }

  std::vector<Seen> seen_;
};

TEST_F(LogRunner, RunsTheToolWithoutATerminalAndHandsOverItsLines) {
  const host::RunResult result =
      RunLogged("SCAN C:\\ZIPS /NOPAUSE", {"RUK_TEST_EXTRA=for this line"});
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.exit_status, 0);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].line, "SCAN C:\\ZIPS /NOPAUSE");
  EXPECT_EQ(seen_[0].lines, (std::vector<std::string>{"SCAN ran"}));
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  const Record& record = records[0];
  // The DOS path arrives as the host's path of the ZIPS directory, while the switch keeps its
  // slash and is not taken for a path.
  EXPECT_EQ(record.args, (std::vector<std::string>{Zips(), "/NOPAUSE"}));
  EXPECT_EQ(record.Field("stdin"), "null") << "input is NUL, never the program's own";
  EXPECT_EQ(record.Field("stdout"), "other");
  EXPECT_EQ(record.Field("stderr"), "other");
  EXPECT_EQ(record.Field("fds"), "0,1,2");
  // The program leads a session of its own, and its standard error is no terminal of that session.
  EXPECT_EQ(record.Field("leader"), "yes");
  EXPECT_EQ(record.Field("controlling"), "no");
  // Field gives "<missing>" for an absent entry, so the empty text also shows that the signal
  // state was recorded, with no signal blocked.
  EXPECT_EQ(record.Field("blocked"), "");
  EXPECT_EQ(record.Field("extra"), "for this line");
}

// An unattended run trusts the scanning service's address no more than the screen's runner:
// only RUK's own setting of it reaches a program, never one RUK inherited.
TEST_F(LogRunner, AnInheritedScanServiceNeverReachesTheProgram) {
  setenv("RUK_SCAN_SERVICE", "/tmp/impostor.sock", 1);
  // The first run passes no setting, the second RUK's own. The tool appends to its record file, so
  // records[0] and records[1] follow this order.
  RunLogged("SCAN C:\\ZIPS /NOPAUSE");
  RunLogged("SCAN C:\\ZIPS /NOPAUSE", {"RUK_SCAN_SERVICE=/tmp/ruk-scan-x/scan.sock"});
  unsetenv("RUK_SCAN_SERVICE");
  const auto records = Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Field("service"), "<unset>");
  EXPECT_EQ(records[1].Field("service"), "/tmp/ruk-scan-x/scan.sock");
}

TEST_F(LogRunner, RedirectionsAreTheInteractiveRunnersOwn) {
  EXPECT_EQ(RunLogged("PKZIP -z DATA.ZIP < NOTE.TXT > NUL").exit_status, 0);
  ASSERT_EQ(seen_.size(), 1u);
  // PKZIP prints "PKZIP ran" as well, so without the redirection there would be one line here.
  EXPECT_TRUE(seen_[0].lines.empty()) << "output to NUL";
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Field("stdin"), "file " + Zips() + "/NOTE.TXT");
  EXPECT_EQ(records[0].Field("input"), "a comment\n");
  EXPECT_EQ(records[0].Field("stdout"), "null");
}

TEST_F(LogRunner, LinesEndWithOrWithoutACarriageReturn) {
  // EMIT decodes this to "one\r\ntwo\nthree": one line ends in CR LF, one in LF alone, and the
  // last has no line end yet is still handed over.
  RunLogged("EMIT one%r%ntwo%nthree");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].lines, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(LogRunner, RefusedLinesGiveTheRunnersMessage) {
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c :
       {Case{"FORMAT C:", "Bad command or file name"},
        Case{"PKZIP -z DATA.ZIP < GONE.TXT > NUL", "File not found"},
        Case{"PKZIP -z DATA.ZIP < CON > NUL", "Input not read: keys stay with RUK"}}) {
    // Without this the second case would find two entries and fail the size check below.
    seen_.clear();
    const host::RunResult result = RunLogged(c.line);
    EXPECT_TRUE(result.refused) << c.line;
    EXPECT_EQ(result.exit_status, 1) << c.line;
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].lines, (std::vector<std::string>{c.message})) << c.line;
  }
  // PKZIP would have left a record, so an empty list shows that the bad redirections were refused
  // before the program started.
  EXPECT_TRUE(Records().empty()) << "no tool ran";
}

TEST_F(LogRunner, TheInteractiveShellIsNotThere) {
  // An empty line asks for the shell itself. The error is both returned and handed to the
  // callback, which is called once even though nothing ran.
  const host::RunResult result = RunLogged("");
  EXPECT_EQ(result.error, 5);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].result.error, 5);
}

}  // namespace
}  // namespace ruk::testing

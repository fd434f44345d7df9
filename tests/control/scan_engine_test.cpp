// The scan pass's engine: started at key 1 when the scan is on, its address given to the
// pass's command lines, stopped when the pass ends however it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/closing_summary.h"
#include "control/command_loop.h"
#include "host/scan_service.h"
#include "tests/control/fake_program.h"

namespace ruk::testing {
namespace {

using Names = std::vector<std::string>;

// Writes into the same call list as the fake routines, so one list shows the order of service and
// passes together.
class FakeScanService : public host::ScanService {
 public:
  explicit FakeScanService(FakeRoutines& routines) : routines_(routines) {}
  base::Result<std::string> Start() override {
    routines_.calls.push_back({"Start service", errors::ArmedTrap(), false});
    // An empty address is how a test makes the start fail. The attempt is logged all the same, and
    // the text is what the scan pass should receive as its service_failure.
    if (address.empty()) return base::Failure{0, "it cannot"};
    return address;
  }
  void Stop() override { routines_.calls.push_back({"Stop service", errors::ArmedTrap(), false}); }
  std::string address = "/tmp/ruk-scan-x/scan.sock";

 private:
  FakeRoutines& routines_;
};

class ScanEngineTest : public ProgramTest {
 protected:
  ScanEngineTest() {
    program.state.marker_file = "RUK.PRO";
    program.state.work_directory_suffix = "\\URK-DIR";
    program.scan_service = &service;
    routines.counts = {2};
  }
  // Key 1 with the scan on or off; the scan pass runs one command line.
  void RunKeyOne(const char* use_scan, bool pass_ends_program = false) {
    program.routines = routines.Make();
    program.state.settings =
        config::SettingsFromTexts({"No", "", use_scan, "No", "No", "No", "No"});
    // Captures this function's parameter by reference, so the routine may run only while RunKeyOne
    // is active.
    program.routines.ScanArchives =
        [&](screen::Console& pass_console, screen::CommandLines& pass_commands,
            const config::Settings&, const std::string&, const dirsvc::ZipTable&, std::int16_t,
            std::string_view, process::FailedArchives&, process::InfectedArchives&,
            std::string_view service_failure, process::PassWatcher&) {
          routines.calls.push_back(
              {"ScanArchives" +
                   (service_failure.empty() ? "" : " (" + std::string(service_failure) + ")"),
               errors::ArmedTrap(), false});
          // Goes through the command lines handed to the pass, so FakeShell records the
          // environment they carry.
          pass_commands.RunCommand("SCAN C:\\ZIPS\\URK-DIR /NOPAUSE");
          if (pass_ends_program) pass_console.EndProgram();
        };
    host.keys.Script({"1", "k", "k"});
    // The scripted keys have to bring the loop to ProgramEnd; RunToEnd reports a failure if it
    // simply returns.
    RunToEnd([&] { control::CommandLoop(program); });
  }
  FakeScanService service{routines};
};

TEST_F(ScanEngineTest, StartsBeforeTheStampPassAndStopsWhenTheScanPassEnds) {
  RunKeyOne("Yes");
  // The service has to start after key 1's directory lookup and before stamping, and stop straight
  // after the scan pass, before the screen is drawn again.
  EXPECT_EQ(
      routines.Names(),
      (Names{"CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS", "CollectZipFiles",
             "CurrentDrive", "CurrentDirectory C:", "Start service", "StampAndComment 2 RUK.PRO",
             "CurrentDrive", "CurrentDirectory C:", "ScanArchives", "Stop service",
             "DrawMainScreen C:\\ZIPS", "CollectZipFiles", "DeleteMarkerFile RUK.PRO"}));
  ASSERT_EQ(shell.environments.size(), 1u);
  EXPECT_EQ(shell.environments[0],
            host::CommandEnvironment{"RUK_SCAN_SERVICE=/tmp/ruk-scan-x/scan.sock"});
  // Uses the same console once the pass is over, to catch an address left behind in its command
  // lines.
  console.Commands().RunCommand("SCAN C:\\ZIPS /NOPAUSE");
  EXPECT_EQ(shell.environments.back(), host::CommandEnvironment{}) << "only during the pass";
}

TEST_F(ScanEngineTest, NotStartedWithTheScanOff) {
  RunKeyOne("No");
  // Both of the service's log entries contain this word, so neither a start nor a stop can slip
  // through.
  for (const std::string& name : routines.Names()) EXPECT_EQ(name.find("service"), name.npos);
}

TEST_F(ScanEngineTest, StoppedWhenThePassEndsTheProgram) {
  RunKeyOne("Yes", true);
  const Names names = routines.Names();
  ASSERT_FALSE(names.empty());
  // Being last also shows that no further routine ran once the pass had ended the program.
  EXPECT_EQ(names.back(), "Stop service");
}

TEST_F(ScanEngineTest, NoAddressWhenItCannotStart) {
  service.address = "";
  RunKeyOne("Yes");
  ASSERT_EQ(shell.environments.size(), 1u);
  // The pass still runs its command line, only without the variable.
  EXPECT_EQ(shell.environments[0], host::CommandEnvironment{});
  // The scan pass is told why, to say it once in its log.
  const Names names = routines.Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "ScanArchives (it cannot)"), names.end());
}

}  // namespace
}  // namespace ruk::testing

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/program.h"
#include "errors/traps.h"
#include "tests/support/fake_host.h"

namespace ruk::testing {

// Stand-ins for the routines program control calls. Each call is logged with the trap
// armed when it began; the stand-ins arm traps and raise errors as the real ones would.
class FakeRoutines {
 public:
  struct Call {
    std::string what;  // "LoadSettings", "DeleteFiles RUK.PRO", ...
    errors::Trap armed;
    bool trap_running;
  };

  control::Routines Make();
  std::vector<std::string> Names() const;

  std::vector<Call> calls;
  config::Settings loaded = config::SettingsFromTexts({"No", "", "No", "", "", "", "No"});
  std::string directory = "C:\\ZIPS";
  // Counts returned by successive collections; the last one repeats.
  std::vector<std::int16_t> counts{3};
  // Errors LoadSettings raises on its first attempts (53: RUK.CFG missing).
  std::vector<int> load_failures;
  // An error raised by the missing-settings trap's own work (a failing save), 0 for none.
  int trap_failure = 0;
  bool marker_present = true;
  // The marker LoadSettings makes; one made by a move is the next inode.
  host::fileops::MarkerFile made_marker{true, 1, 100};
  // Set in the table by every collection: archives were left out.
  bool left_out = false;
  // How the move after key 4 goes: the lock's answer, why the marker cannot be made there
  // ("" when it can), whether the directory can be entered.
  control::DirectoryRefusal refusal = control::DirectoryRefusal::kNone;
  std::string marker_refusal;
  bool enter_works = true;
  std::vector<host::fileops::MarkerFile> deleted_markers;  // as DeleteMarkerFile was given them
  // Rows the passes report as failed.
  std::vector<int> stamp_failures;
  std::vector<int> scan_failures;
  std::vector<int> scan_findings;  // rows the scan pass found something in

 private:
  void Log(std::string what) {
    calls.push_back({std::move(what), errors::ArmedTrap(), errors::TrapRunning()});
  }
  std::size_t collections_ = 0;
};

// The command runner of key 4's shell: records where it started and in which colours,
// and can fail to start (an error number) or end in another directory.
class FakeShell : public host::CommandRunner {
 public:
  host::RunResult Run(std::string_view command_line, const host::CommandEnvironment& environment,
                      host::ChildSurface& surface, host::KeyQueue&) override;
  std::vector<std::string> lines;
  std::vector<host::CommandEnvironment> environments;  // each line's
  int row = 0;
  int column = 0;
  std::uint8_t attribute = 0;
  int error = 0;
  std::optional<std::string> ends_in;  // the host directory the shell ends in
};

// A run of program control over FakeHost and FakeRoutines, with the traps installed and
// the trap state reset around each test.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();

  // Runs `body` and returns the exit status of the errors::ProgramEnd it must end with.
  template <typename Body>
  int RunToEnd(Body body) {
    try {
      body();
    } catch (const errors::ProgramEnd& end) {
      return end.status;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }

  errors::ErrorState error_state;  // first: dropped last, with all the program installed
  FakeHost host;
  FakeRoutines routines;
  FakeShell shell;
  // The program's console: FakeHost's parts with the shell as its command runner.
  screen::Console console{
      screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &shell}};
  control::Program program{console, {}, {}};
};

}  // namespace ruk::testing

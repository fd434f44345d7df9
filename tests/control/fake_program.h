#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
  config::Settings loaded{"No", "", "No", "", "", "", "No"};
  std::string directory = "C:\\ZIPS";
  // Counts returned by successive collections; the last one repeats.
  std::vector<std::int16_t> counts{3};
  // Errors LoadSettings raises on its first attempts (53: RUK.CFG missing).
  std::vector<int> load_failures;
  // An error raised by the missing-settings trap's own work (a failing save), 0 for none.
  int trap_failure = 0;
  bool marker_present = true;
  // Rows the passes report as failed.
  std::vector<int> stamp_failures;
  std::vector<int> scan_failures;

 private:
  void Log(std::string what) {
    calls.push_back({std::move(what), errors::ArmedTrap(), errors::TrapRunning()});
  }
  std::size_t collections_ = 0;
};

// The command runner of key 4's shell: records where it started and in which colours,
// and can fail to start (an error number) or end in a directory another RUK holds.
class FakeShell : public host::CommandRunner {
 public:
  host::RunResult Run(std::string_view command_line, host::ChildSurface& surface,
                      host::KeySource&) override;
  std::vector<std::string> lines;
  int row = 0;
  int column = 0;
  std::uint8_t attribute = 0;
  int error = 0;
  control::DirectoryRefusal refuse_with = control::DirectoryRefusal::kNone;
  control::DirectoryRefusal* refusal = nullptr;  // where the program learns of it
};

// A run of program control over FakeHost and FakeRoutines, with the traps installed and
// the trap state reset around each test.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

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

  FakeHost host;
  FakeRoutines routines;
  FakeShell shell;
  // The program's console: FakeHost's parts with the shell as its command runner.
  screen::Console console{
      screen::Console::Parts{host.cells, host.display, host.keys, host.clock, &shell}};
  control::Program program{console, {}, {}};
};

}  // namespace ruk::testing

// ruk: batch work on the ZIP archives of the current directory. Takes no arguments.
//
// Wiring only: the terminal, the directory lock, the console over the terminal, the
// command runner, the traps; then program control runs until it ends the program.
#include <cstdio>
#include <memory>
#include <string>

#include "cells/cell_buffer.h"
#include "control/program.h"
#include "control/routines.h"
#include "control/start_up.h"
#include "control/traps.h"
#include "errors/errors.h"
#include "host/lock/directory_lock.h"
#include "host/runner/pty_command_runner.h"
#include "host/runner/tools.h"
#include "host/terminal/terminal.h"
#include "screen/console.h"

namespace {

using ruk::host::lock::Outcome;

void Complain(const char* message) {
  std::fprintf(stderr, "ruk: %s\n", message);
}

}  // namespace

int main() {
  namespace terminal = ruk::host::terminal;
  namespace lock = ruk::host::lock;

  // Both checks come before anything touches the screen or a file: a second instance
  // must leave the first one's terminal and files alone.
  if (!terminal::StandardStreamsAreTerminals()) {
    std::fprintf(stderr, "%s\n", terminal::kNotATerminal);
    return 1;
  }
  if (lock::LockCurrentDirectory() == Outcome::kHeldElsewhere) {
    Complain(lock::Describe(Outcome::kHeldElsewhere));
    return 1;
  }
  std::string error;
  std::unique_ptr<terminal::Terminal> term = terminal::Terminal::Open(error);
  if (!term) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  ruk::host::runner::PtyCommandRunner runner(
      ruk::host::runner::DefaultToolsDirectory());

  ruk::cells::CellBuffer cells;
  const ruk::host::CursorShape start = term->StartCursor();
  ruk::screen::Console console(ruk::screen::Console::Parts{cells, *term, *term, *term, &runner},
                               start.row, start.column);
  ruk::control::Program program{console, ruk::control::SystemRoutines(), {}};
  ruk::control::InstallTraps(program);

  int status = 0;
  try {
    ruk::control::StartUp(program);
  } catch (const ruk::errors::ProgramEnd& end) {
    status = end.status;
  }
  term->Restore();
  return status;
}

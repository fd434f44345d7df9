// ruk: batch work on the ZIP archives of the current directory. Takes no arguments but
// --help and --version.
//
// Wiring only: the terminal, the directory lock, the console over the terminal, the
// command runner, the scanning service, the traps; then program control runs until it ends the
// program.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/display_text.h"
#include "cells/cell_buffer.h"
#include "control/program.h"
#include "control/routines.h"
#include "control/start_up.h"
#include "control/traps.h"
#include "errors/errors.h"
#include "host/lock/directory_lock.h"
#include "host/runner/pty_command_runner.h"
#include "host/runner/tools.h"
#include "host/scanservice/service_process.h"
#include "host/terminal/terminal.h"
#include "screen/console.h"

namespace {

using ruk::host::lock::Outcome;

void Complain(const char* message) {
  std::fprintf(stderr, "ruk: %s\n", message);
}

constexpr const char* kUsage = "Usage: ruk [--help | --version]\n";
constexpr const char* kHelp =
    "Batch work on every ZIP archive of the current directory: stamps each archive with\n"
    "the marker file RUK.PRO, sets or clears its comment, and extracts it to have its\n"
    "files scanned for viruses. Start it in the directory of the archives, in a terminal\n"
    "of at least 80 columns and 25 rows; the keys 1 to 5 of its menu do the rest.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page ruk(1) says what RUK does to the files of the directory.\n";

// An argument as it can be shown safely: its encoding is unknown, so every byte past ASCII
// is escaped too.
std::string Shown(std::string_view argument) {
  return ruk::base::EscapedForDisplay(argument, ruk::base::Backslashes::kKept,
                                      ruk::base::Characters::kAscii);
}

// Standard output written out; a text that could not be written is a failure (status 1),
// not a success, as when standard output is a full disk.
int Flushed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "ruk: cannot write to standard output: %s\n", std::strerror(errno));
  return 1;
}

// The command line: nothing, --help or --version. Anything else is refused rather than
// ignored, so that a mistyped option never starts a run on the current directory.
// Returns the exit status when the program ends here.
std::optional<int> HandleArguments(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && first == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return Flushed();
  }
  if (argc == 2 && first == "--version") {
    std::printf("ruk %s\n", RUK_VERSION);
    return Flushed();
  }
  const std::string_view refused = first == "--help" || first == "--version" ? argv[2] : first;
  std::fprintf(stderr, "ruk: unexpected argument '%s'\n", Shown(refused).c_str());
  std::fputs(kUsage, stderr);
  std::fputs("Try 'ruk --help' for more information.\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> status = HandleArguments(argc, argv)) return *status;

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

  const std::string tools = ruk::host::runner::DefaultToolsDirectory();
  ruk::host::runner::PtyCommandRunner runner(tools);
  ruk::host::scanservice::ServiceProcess scan_service(tools.empty() ? ""
                                                                    : tools + "/ruk-scan-service");

  ruk::cells::CellBuffer cells;
  const ruk::host::CursorShape start = term->StartCursor();
  ruk::screen::Console console(ruk::screen::Console::Parts{cells, *term, *term, *term, &runner},
                               start.row, start.column);
  ruk::control::Program program{console, ruk::control::SystemRoutines(), {}, &scan_service};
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

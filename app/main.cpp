// ruk: batch work on the ZIP archives of the current directory, at the screen or, with
// --batch, unattended.
//
// Wiring only: the terminal, the directory lock, the console over the terminal, the
// command runner, the scanning service, the traps; then program control runs until it ends the
// program. Unattended: no terminal, a console nothing shows, the log's runner and the log.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/display_text.h"
#include "cells/cell_buffer.h"
#include "control/batch_log.h"
#include "control/batch_run.h"
#include "control/program.h"
#include "control/routines.h"
#include "control/start_up.h"
#include "control/traps.h"
#include "errors/errors.h"
#include "host/batch/log_streams.h"
#include "host/batch/no_person.h"
#include "host/batch/ways_out.h"
#include "host/lock/directory_lock.h"
#include "host/runner/log_command_runner.h"
#include "host/runner/pty_command_runner.h"
#include "host/runner/tools.h"
#include "host/scanservice/database_choice.h"
#include "host/scanservice/service_process.h"
#include "host/terminal/terminal.h"
#include "screen/console.h"

namespace {

using ruk::host::lock::Outcome;

void Complain(const char* message) {
  std::fprintf(stderr, "ruk: %s\n", message);
}

constexpr const char* kUsage =
    "Usage: ruk [--database PATH]\n"
    "       ruk [--database PATH] --batch [--quiet] [DIR]\n"
    "       ruk --help | --version\n";
constexpr const char* kHelp =
    "Batch work on every ZIP archive of the current directory: stamps each archive with\n"
    "the marker file RUK.PRO, sets or clears its comment, and extracts it to have its\n"
    "files scanned for viruses. Start it in the directory of the archives, in a terminal\n"
    "of at least 80 columns and 25 rows; the keys 1 to 5 of its menu do the rest.\n"
    "\n"
    "  --batch [DIR]    do what key 1 does over the archives of DIR (default: the\n"
    "                   current directory) with its settings file, without a terminal,\n"
    "                   a line for each step on standard output; exit status 0 nothing\n"
    "                   found, 1 something found, 2 an archive failed or not fully\n"
    "                   scanned, or the run could not start\n"
    "  --quiet          with --batch: only findings, failures and the summary\n"
    "  --database PATH  the signature database file or directory to scan with, in\n"
    "                   place of the system's (as RUK_SCAN_DATABASE)\n"
    "  --help           show this text and exit\n"
    "  --version        show the version and exit\n"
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

struct Options {
  bool batch = false;
  bool quiet = false;
  std::optional<std::string> directory;
  std::optional<std::string> database;
};

int Refused(const std::string& why) {
  std::fprintf(stderr, "ruk: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  std::fputs("Try 'ruk --help' for more information.\n", stderr);
  return 2;
}

// One argument after the first: --help and --version stand alone.
std::optional<int> TakeArgument(int argc, char** argv, int& i, Options& options,
                                bool& options_ended) {
  const std::string_view argument = argv[i];
  if (options_ended || !argument.starts_with("-") || argument == "-") {
    if (options.directory) return Refused("unexpected argument '" + Shown(argument) + "'");
    options.directory = std::string(argument);
  } else if (argument == "--") {
    if (!options.batch) return Refused("unexpected argument '--'");
    options_ended = true;
  } else if (argument == "--batch") {
    options.batch = true;
  } else if (argument == "--quiet") {
    options.quiet = true;
  } else if (argument == "--database" || argument.starts_with("--database=")) {
    if (options.database) return Refused("unexpected argument '--database' given twice");
    if (argument == "--database") {
      if (i + 1 >= argc) return Refused("'--database' needs a database file or directory");
      options.database = argv[++i];
    } else {
      options.database = std::string(argument.substr(std::string_view("--database=").size()));
    }
  } else {
    return Refused("unexpected argument '" + Shown(argument) + "'");
  }
  return std::nullopt;
}

// The command line: nothing, --help, --version, or the options of a run. Anything else is
// refused rather than ignored, so that a mistyped option never starts a run on the current
// directory. Returns the exit status when the program ends here.
std::optional<int> HandleArguments(int argc, char** argv, Options& options) {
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
  if (first == "--help" || first == "--version") {
    return Refused("unexpected argument '" + Shown(argv[2]) + "'");
  }
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    if (auto status = TakeArgument(argc, argv, i, options, options_ended)) return status;
  }
  if (!options.batch && options.quiet) {
    return Refused("unexpected argument '--quiet' without --batch");
  }
  if (!options.batch && options.directory) {
    return Refused("unexpected argument '" + Shown(*options.directory) + "'");
  }
  if (options.database) {
    const ruk::base::Result<void> chosen =
        ruk::host::scanservice::ChooseDatabase(*options.database);
    if (!chosen) {
      std::fprintf(stderr, "ruk: cannot use the signature database '%s': %s\n",
                   Shown(*options.database).c_str(), chosen.failure().words.c_str());
      return 2;
    }
  }
  return std::nullopt;
}

// The unattended run: in DIR, locked, over a console nothing shows and no key reaches.
int RunUnattended(const Options& options) {
  namespace batch = ruk::host::batch;
  namespace lock = ruk::host::lock;
  batch::InstallWaysOut();
  if (options.directory) {
    if (const ruk::base::Result<void> entered = batch::EnterDirectory(*options.directory);
        !entered) {
      batch::WriteError("ruk: cannot enter " + Shown(*options.directory) + ": " +
                        entered.failure().words);
      return ruk::control::kBatchIncomplete;
    }
  }
  if (lock::LockCurrentDirectory() == Outcome::kHeldElsewhere) {
    Complain(lock::Describe(Outcome::kHeldElsewhere));
    return ruk::control::kBatchIncomplete;
  }
  ruk::control::BatchLog::ProgressWriter progress;
  if (batch::StandardErrorIsTerminal()) progress = batch::ShowProgress;
  ruk::control::BatchLog log(
      options.quiet, batch::WriteLogLine,
      [](std::string_view line) {
        batch::WriteError(line);
        return true;
      },
      progress);

  const std::string tools = ruk::host::runner::DefaultToolsDirectory();
  ruk::host::runner::LogCommandRunner runner(
      tools, [&log](const ruk::host::CommandOutput& output) { log.CommandEnded(output); });
  ruk::host::scanservice::ServiceProcess scan_service(tools.empty() ? ""
                                                                    : tools + "/ruk-scan-service");
  ruk::cells::CellBuffer cells;
  batch::NoDisplay display;
  batch::NoKeys keys;
  batch::SteadyClock clock;
  ruk::screen::Console console(ruk::screen::Console::Parts{cells, display, keys, clock, &runner});
  ruk::control::Program program{console, ruk::control::SystemRoutines(), {}, &scan_service, &log};
  const int status = ruk::control::RunBatch(program, log);
  if (log.WriteFailed()) batch::WriteError("ruk: the log could not be written to standard output");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::optional<int> status = HandleArguments(argc, argv, options)) return *status;
  if (options.batch) return RunUnattended(options);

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
  ruk::base::Result<std::unique_ptr<terminal::Terminal>> opened = terminal::Terminal::Open();
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.failure().words.c_str());
    return 1;
  }
  const std::unique_ptr<terminal::Terminal> term = std::move(opened).value();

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

#include "host/runner/dos_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/runner/command_line.h"
#include "host/runner/dos_words.h"
#include "host/runner/pty_spawn.h"
#include "host/runner/tools.h"

namespace ruk::host::runner {

namespace {

using Kind = RedirectionTarget::Kind;

std::string Reason(int error) {
  return std::strerror(error);
}

void ClearNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// The null device, the one device a program may read its input from.
bool IsNullDevice(const struct stat& info) {
  struct stat null_info {};
  return S_ISCHR(info.st_mode) && stat("/dev/null", &null_info) == 0 &&
         S_ISCHR(null_info.st_mode) && info.st_rdev == null_info.st_rdev;
}

// Opens the input of "<": a regular file or NUL only. Its refusals are short and never repeat
// the name, however long (a comment file name from the settings file), to fit beside the
// comment step's mark on the main screen, where the one input of the system's lines, the
// comment file, is named. The keyboard (CON) is refused: keys
// typed while a program of a command line runs stay queued for RUK, so the program would
// wait for ever on a screen that asks for nothing. Any other device (a terminal, RUK's own
// among them), a FIFO or a directory is refused before anything is opened for reading, so
// nothing is read from it and nothing blocks. False, with the message written, when refused.
bool OpenInput(const std::string& word, const Say& say, base::UniqueFd& fd) {
  const RedirectionTarget target = TranslateTarget(word);
  switch (target.kind) {
    case Kind::kCon:
      say("Input not read: keys stay with RUK");
      return false;
    case Kind::kUnavailable:
      say("Input not read: device not available");
      return false;
    case Kind::kUnresolved:
      say("File not found");
      return false;
    case Kind::kNul:
    case Kind::kPath:
      break;
  }
  // Looked at through a descriptor that cannot read, then opened for reading and checked to be
  // the same file, so that a file swapped in between is refused too.
  const base::UniqueFd place(open(target.path.c_str(), O_PATH | O_CLOEXEC));
  struct stat info {};
  if (!place.Valid() || fstat(place.Get(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      say("File not found");
    } else {
      say("Input not read: " + Reason(errno));
    }
    return false;
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    if (!IsNullDevice(info)) {
      say("Input not read: a device other than NUL");
      return false;
    }
  } else if (!S_ISREG(info.st_mode)) {
    say("Input not read: not a file or a device");
    return false;
  }
  fd = base::UniqueFd(open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat opened {};
  if (!fd.Valid() || fstat(fd.Get(), &opened) != 0) {
    say("Input not read: " + Reason(errno));
    fd.Reset();
    return false;
  }
  if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    say("Input not read: it changed while being opened");
    fd.Reset();
    return false;
  }
  ClearNonBlocking(fd.Get());
  return true;
}

// Opens the output of ">" (cut to zero length) or ">>" (appended to).
bool OpenOutput(const std::string& word, bool append, const Say& say, base::UniqueFd& fd) {
  const RedirectionTarget target = TranslateTarget(word);
  switch (target.kind) {
    case Kind::kCon:
      return true;  // the screen
    case Kind::kUnavailable:
      say("Cannot write output to " + word + ": device not available");
      return false;
    case Kind::kUnresolved:
      say("Cannot write output to " + word + ": path not found");
      return false;
    case Kind::kNul:
    case Kind::kPath:
      break;
  }
  // Non-blocking, so that a FIFO without a reader is refused instead of waited for.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  fd = base::UniqueFd(open(target.path.c_str(), flags, 0666));
  if (!fd.Valid()) {
    say("Cannot write output to " + word + ": " + Reason(errno));
    return false;
  }
  ClearNonBlocking(fd.Get());
  return true;
}

// A line the runner refused to run ends like a program that failed.
const RunResult kRefused{0, 1, std::nullopt, true};

}  // namespace

std::optional<PreparedLine> PrepareDosLine(const std::string& tools_directory,
                                           std::string_view line,
                                           const CommandEnvironment& environment, const Say& say,
                                           RunResult& refused) {
  refused = kRefused;
  const auto parsed = SplitCommandLine(line);
  if (!parsed) {
    say("Syntax error");
    return std::nullopt;
  }
  if (parsed->words.empty()) {
    refused = {};
    return std::nullopt;
  }
  const auto program = FindTool(tools_directory, parsed->words.front());
  if (!program) {
    say("Bad command or file name");
    return std::nullopt;
  }
  PreparedLine prepared;
  SpawnRequest& request = prepared.request;
  request.program = *program;
  request.argv.push_back(program->substr(program->rfind('/') + 1));
  for (std::size_t i = 1; i < parsed->words.size(); ++i) {
    auto argument = TranslateArgument(parsed->words[i]);
    if (!argument) {
      say("Path not found: " + parsed->words[i]);
      return std::nullopt;
    }
    request.argv.push_back(std::move(*argument));
  }
  if (parsed->input && !OpenInput(*parsed->input, say, prepared.input)) return std::nullopt;
  if (parsed->output && !OpenOutput(*parsed->output, parsed->append, say, prepared.output))
    return std::nullopt;
  request.standard_input = prepared.input.Get();
  request.standard_output = prepared.output.Get();
  request.extra_environment = environment;
  return prepared;
}

RunResult RunDosLine(const std::string& tools_directory, std::string_view line,
                     const CommandEnvironment& environment, ChildScreen& screen,
                     ChildSurface& surface, KeyQueue& keys, SessionTiming timing) {
  RunResult refused;
  auto prepared = PrepareDosLine(
      tools_directory, line, environment,
      [&screen](std::string_view message) { screen.WriteMessage(message); }, refused);
  if (!prepared) return refused;
  base::Result<PtyChild> spawned = SpawnOnPty(prepared->request);
  if (!spawned) return {SpawnErrorNumber(spawned.failure().errno_value), 0, std::nullopt};
  PtyChild& child = *spawned;
  prepared->input.Reset();
  prepared->output.Reset();
  const int wait_status =
      RunSession(child, screen, surface, keys, KeyRouting::kInterruptOnly, timing);
  return {0, ExitStatus(wait_status), std::nullopt};
}

}  // namespace ruk::host::runner

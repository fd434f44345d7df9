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

// Opens the input of "<": a regular file or a device only, so that a FIFO or a directory
// cannot block or confuse the program. False, with the message written, when refused.
bool OpenInput(const std::string& word, ChildScreen& screen, UniqueFd& fd) {
  const RedirectionTarget target = TranslateTarget(word);
  switch (target.kind) {
    case Kind::kCon:
      return true;  // the keyboard: the program's own terminal
    case Kind::kUnavailable:
      screen.WriteMessage("Cannot read input from " + word + ": device not available");
      return false;
    case Kind::kUnresolved:
      screen.WriteMessage("File not found");
      return false;
    case Kind::kNul:
    case Kind::kPath:
      break;
  }
  fd = UniqueFd(open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) {
      screen.WriteMessage("File not found");
    } else {
      screen.WriteMessage("Cannot read input from " + word + ": " + Reason(errno));
    }
    return false;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 ||
      !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
    screen.WriteMessage("Cannot read input from " + word + ": not a file or a device");
    fd.Reset();
    return false;
  }
  ClearNonBlocking(fd.Get());
  return true;
}

// Opens the output of ">" (cut to zero length) or ">>" (appended to).
bool OpenOutput(const std::string& word, bool append, ChildScreen& screen, UniqueFd& fd) {
  const RedirectionTarget target = TranslateTarget(word);
  switch (target.kind) {
    case Kind::kCon:
      return true;  // the screen
    case Kind::kUnavailable:
      screen.WriteMessage("Cannot write output to " + word + ": device not available");
      return false;
    case Kind::kUnresolved:
      screen.WriteMessage("Cannot write output to " + word + ": path not found");
      return false;
    case Kind::kNul:
    case Kind::kPath:
      break;
  }
  // Non-blocking, so that a FIFO without a reader is refused instead of waited for.
  const int flags =
      O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  fd = UniqueFd(open(target.path.c_str(), flags, 0666));
  if (!fd.Valid()) {
    screen.WriteMessage("Cannot write output to " + word + ": " + Reason(errno));
    return false;
  }
  ClearNonBlocking(fd.Get());
  return true;
}

// A line the runner refused to run ends like a program that failed.
const RunResult kRefused{0, 1, std::nullopt, true};

}  // namespace

RunResult RunDosLine(const std::string& tools_directory, std::string_view line,
                     const CommandEnvironment& environment, ChildScreen& screen,
                     ChildSurface& surface, KeySource& keys, SessionTiming timing) {
  const auto parsed = SplitCommandLine(line);
  if (!parsed) {
    screen.WriteMessage("Syntax error");
    return kRefused;
  }
  if (parsed->words.empty()) return {};
  const auto program = FindTool(tools_directory, parsed->words.front());
  if (!program) {
    screen.WriteMessage("Bad command or file name");
    return kRefused;
  }
  SpawnRequest request;
  request.program = *program;
  request.argv.push_back(program->substr(program->rfind('/') + 1));
  for (std::size_t i = 1; i < parsed->words.size(); ++i) {
    auto argument = TranslateArgument(parsed->words[i]);
    if (!argument) {
      screen.WriteMessage("Path not found: " + parsed->words[i]);
      return kRefused;
    }
    request.argv.push_back(std::move(*argument));
  }
  UniqueFd input, output;
  if (parsed->input && !OpenInput(*parsed->input, screen, input)) return kRefused;
  if (parsed->output && !OpenOutput(*parsed->output, parsed->append, screen, output))
    return kRefused;
  request.standard_input = input.Get();
  request.standard_output = output.Get();
  request.extra_environment = environment;

  PtyChild child;
  if (const int error = SpawnOnPty(request, child); error != 0)
    return {SpawnErrorNumber(error), 0, std::nullopt};
  input.Reset();
  output.Reset();
  const int wait_status =
      RunSession(child, screen, surface, keys, KeyRouting::kInterruptOnly, timing);
  return {0, ExitStatus(wait_status), std::nullopt};
}

}  // namespace ruk::host::runner

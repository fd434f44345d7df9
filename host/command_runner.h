#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/child_surface.h"
#include "host/key_queue.h"

namespace ruk::host {

// What became of one command line.
struct RunResult {
  // 0 when the line was run, or the error number when it could not be: 5 (line too long,
  // no process could be started), 7 (no memory).
  int error = 0;
  // The program's exit status (128 + N when signal N ended it); a line the runner itself
  // refused (no such tool, a redirection that cannot be opened) ends with 1.
  int exit_status = 0;
  // The host directory the interactive shell ended in, when it is not the one the program
  // is in; the program is not moved there: that is for its caller to decide.
  std::optional<std::string> shell_directory;
  // The runner refused the line with a message of its own: no program was run, so that
  // exit status is nobody's answer.
  bool refused = false;
};

// NAME=value settings given to a command line's program beside the ones it inherits (they
// replace inherited ones of the same name); the interactive shell gets none of them.
using CommandEnvironment = std::vector<std::string>;

// Runs DOS command lines with RUK's own runner, and the user's shell for the empty line,
// each on a pseudo-terminal whose output lands on `surface`. Keys are taken from `keys`, the
// console's queue, while the child runs: a command line's program takes only Ctrl+C (every
// other key stays queued for RUK's next reader), the shell every key typed while it runs;
// keys queued before the start stay queued.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual RunResult Run(std::string_view command_line, const CommandEnvironment& environment,
                        ChildSurface& surface, KeyQueue& keys) = 0;
};

}  // namespace ruk::host

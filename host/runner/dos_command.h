#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "host/child_surface.h"
#include "host/command_runner.h"
#include "host/key_queue.h"
#include "host/runner/child_screen.h"
#include "host/runner/child_session.h"
#include "host/runner/pty_spawn.h"

namespace ruk::host::runner {

// Where the runner's own messages about a line go ("Bad command or file name").
using Say = std::function<void(std::string_view message)>;

// A DOS command line made ready to start: the tool and its host arguments, the descriptors
// its redirections opened (invalid where the line has none), the environment beside it.
struct PreparedLine {
  SpawnRequest request;
  base::UniqueFd input;
  base::UniqueFd output;
};

// Splits and translates a non-empty DOS line, finds its tool and opens its redirections.
// Nothing when the line is not run: the empty line (`refused` then all zero), or one
// refused with its message given to `say` (`refused` ending with 1, marked refused).
std::optional<PreparedLine> PrepareDosLine(const std::string& tools_directory,
                                           std::string_view line,
                                           const CommandEnvironment& environment, const Say& say,
                                           RunResult& refused);

// Runs a non-empty DOS command line with RUK's own runner, never through a shell: the
// program is one of RUK's tools, its later words are translated to host arguments, and
// its redirections are opened here. Problems with the line itself ("Bad command or file
// name", "File not found", a refused redirection) are written on `screen` like program
// output, and the line counts as run. Returns 0, or 7 (no memory or process slot) or 5
// (anything else) when no terminal or process could be made, with the program's exit
// status (1 for a line refused here). The program gets `environment` beside what it inherits.
RunResult RunDosLine(const std::string& tools_directory, std::string_view line,
                     const CommandEnvironment& environment, ChildScreen& screen,
                     ChildSurface& surface, KeyQueue& keys, SessionTiming timing = {});

}  // namespace ruk::host::runner

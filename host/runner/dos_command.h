#pragma once

#include <string>
#include <string_view>

#include "host/child_surface.h"
#include "host/command_runner.h"
#include "host/key_queue.h"
#include "host/runner/child_screen.h"
#include "host/runner/child_session.h"

namespace ruk::host::runner {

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

#pragma once

#include <string>
#include <string_view>

#include "host/command_runner.h"
#include "host/runner/child_session.h"

namespace ruk::host::runner {

// The command interpreter on Linux. A non-empty line runs with RUK's own DOS command-line
// runner (never through a shell) among the tools of `tools_directory`; the empty line
// starts the user's shell (SHELL, else /bin/sh) interactively, and the result tells the
// directory it ended in when that is another one. Every child
// runs on its own 80x25 pseudo-terminal drawn on the console's cell buffer.
class PtyCommandRunner : public CommandRunner {
 public:
  // Lines longer than this are refused with error 5.
  static constexpr std::size_t kMaxLine = 4096;

  explicit PtyCommandRunner(std::string tools_directory, SessionTiming timing = {});

  RunResult Run(std::string_view command_line, const CommandEnvironment& environment,
                ChildSurface& surface, KeyQueue& keys) override;

 private:
  RunResult RunShell(ChildScreen& screen, ChildSurface& surface, KeyQueue& keys);

  std::string tools_directory_;
  SessionTiming timing_;
};

}  // namespace ruk::host::runner

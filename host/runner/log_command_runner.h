#pragma once

#include <string>
#include <string_view>

#include "host/command_log.h"
#include "host/command_runner.h"

namespace ruk::host::runner {

// The command interpreter of an unattended run: the same DOS lines, tools and redirections
// as the interactive one, but no terminal: each program's output goes to `sink` when it
// has ended, its input is NUL unless the line redirects it, and it leads a session of its
// own without a controlling terminal. The empty line (the interactive shell) is error 5.
// Keys and the surface are not used.
class LogCommandRunner : public CommandRunner {
 public:
  static constexpr std::size_t kMaxLine = 4096;

  LogCommandRunner(std::string tools_directory, OutputSink sink);

  RunResult Run(std::string_view command_line, const CommandEnvironment& environment,
                ChildSurface& surface, KeyQueue& keys) override;

 private:
  std::string tools_directory_;
  OutputSink sink_;
};

}  // namespace ruk::host::runner

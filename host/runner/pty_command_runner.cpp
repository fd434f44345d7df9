/*
 * Runs one command line, or the user's shell for an empty one, and turns the outcome into a
 * RunResult. Both ways draw through the one ChildScreen that Run makes and finishes, also when the
 * start failed. RunShell goes from start-up files to spawn to session, then reads back where the
 * shell ended.
 */
#include "host/runner/pty_command_runner.h"

#include <cstdlib>

#include "errors/errors.h"
#include "host/dos_view.h"
#include "host/runner/child_screen.h"
#include "host/runner/dos_command.h"
#include "host/runner/pty_spawn.h"
#include "host/runner/shell_startup.h"
#include "host/runner/tools.h"

namespace ruk::host::runner {

PtyCommandRunner::PtyCommandRunner(std::string tools_directory, SessionTiming timing)
    : tools_directory_(std::move(tools_directory)), timing_(timing) {}

RunResult PtyCommandRunner::Run(std::string_view command_line,
                                const CommandEnvironment& environment, ChildSurface& surface,
                                KeyQueue& keys) {
  if (command_line.size() > kMaxLine) return {errors::kIllegalFunctionCall, 0, std::nullopt};
  ChildScreen screen(surface);
  const RunResult result =
      command_line.empty()
          ? RunShell(screen, surface, keys)
          : RunDosLine(tools_directory_, command_line, environment, screen, surface, keys, timing_);
  screen.Finish();
  return result;
}

RunResult PtyCommandRunner::RunShell(ChildScreen& screen, ChildSurface& surface, KeyQueue& keys) {
  const char* user_shell = std::getenv("SHELL");
  const std::string shell = user_shell != nullptr && *user_shell != '\0' ? user_shell : "/bin/sh";
  // Must outlive the session: its destructor removes the directory holding the file that
  // FinalDirectory reads.
  const ShellStartup startup(KindOfShell(shell));

  SpawnRequest request;
  request.program = shell;
  // A bare name such as "bash" is looked up on the search path; "/bin/bash" is taken as it stands.
  request.search_path = shell.find('/') == std::string::npos;
  request.argv.push_back(shell);
  for (const auto& argument : startup.Arguments()) request.argv.push_back(argument);
  request.extra_environment = startup.Environment();

  base::Result<PtyChild> spawned = SpawnOnPty(request);
  if (!spawned) return {SpawnErrorNumber(spawned.failure().errno_value), 0, std::nullopt};
  PtyChild& child = *spawned;
  const int wait_status = RunSession(child, screen, surface, keys, KeyRouting::kEveryKey, timing_);

  RunResult result{0, ExitStatus(wait_status), startup.FinalDirectory()};
  // A directory is reported only when the shell ended somewhere else; one it never wrote stays
  // unset.
  if (result.shell_directory == dosview::CurrentHostDirectory()) result.shell_directory.reset();
  return result;
}

}  // namespace ruk::host::runner

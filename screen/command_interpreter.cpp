/*
 * Runs command lines through the host's runner and turns failures into raised errors. RunCommand
 * and RunShell both go through RunLine, which shows the screen before each attempt and settles it
 * after a success. Settings kept in environment_ reach later command lines until taken away.
 */
#include "screen/command_interpreter.h"

#include <string>
#include <utility>

#include "errors/errors.h"

namespace ruk::screen {

using errors::Raise;
using errors::Resume;

host::RunResult CommandInterpreter::RunLine(std::string_view command_line) {
  // Without a runner this error 5 stays in place, so each repeat raises it again until the trap
  // continues.
  host::RunResult result{errors::kIllegalFunctionCall, 0, std::nullopt};
  for (;;) {
    if (runner_ != nullptr) {
      screen_.PresentAsIs();
      result = runner_->Run(command_line,
                            command_line.empty() ? host::CommandEnvironment{} : environment_,
                            screen_, screen_.Keys());
    }
    if (result.error == 0) break;
    std::string place = command_line.empty() ? std::string("starting the command interpreter")
                                             : "running the command " + std::string(command_line);
    if (Raise(result.error, place) == Resume::kContinue) return result;
  }
  screen_.AfterProgram();
  return result;
}

int CommandInterpreter::RunCommand(std::string_view command_line) {
  const host::RunResult result = RunLine(command_line);
  // A refused line has error 0, so it needs its own test to come out as -1.
  return result.error == 0 && !result.refused ? result.exit_status : -1;
}

void CommandInterpreter::SetCommandVariable(std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  // The prefix includes the "=", so setting AB leaves ABC=1 alone; erasing first keeps one entry
  // per name.
  std::erase_if(environment_,
                [&](const std::string& setting) { return setting.starts_with(prefix); });
  if (!value.empty()) environment_.push_back(prefix + std::string(value));
}

std::optional<std::string> CommandInterpreter::RunShell() {
  host::RunResult result = RunLine("");
  if (result.error != 0) return std::nullopt;
  return std::move(result.shell_directory);
}

}  // namespace ruk::screen

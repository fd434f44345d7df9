#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/child_surface.h"
#include "host/command_runner.h"
#include "host/key_queue.h"
#include "screen/command_lines.h"

namespace ruk::screen {

// What a command line's program runs on: its output lands on the surface and it takes keys
// from the queue; the screen is shown as it is before the program starts and settled after
// it ends. The console is one.
class CommandScreen : public host::ChildSurface {
 public:
  virtual host::KeyQueue& Keys() = 0;
  virtual void PresentAsIs() = 0;
  // After a program: the cursor taken on from where the program left it, then the screen
  // shown as it is.
  virtual void AfterProgram() = 0;
};

// Command lines run by the host's runner on a command screen. A line that cannot be run
// raises its error (error 5 when there is no runner) until a trap lets the caller go on.
class CommandInterpreter : public CommandLines {
 public:
  CommandInterpreter(host::CommandRunner* runner, CommandScreen& screen)
      : runner_(runner), screen_(screen) {}

  int RunCommand(std::string_view command_line) override;
  void SetCommandVariable(std::string_view name, std::string_view value) override;
  std::optional<std::string> RunShell() override;

 private:
  // RunCommand's work: the runner's result, with `error` set when the line could not be
  // run and the trap let the caller go on.
  host::RunResult RunLine(std::string_view command_line);

  host::CommandRunner* runner_;
  CommandScreen& screen_;
  host::CommandEnvironment environment_;
};

}  // namespace ruk::screen

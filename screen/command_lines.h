#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::screen {

// Running command lines and the interactive shell: the face the passes and the command loop
// run programs through, apart from the drawing the console does.
class CommandLines {
 public:
  virtual ~CommandLines() = default;
  // Runs a command line (the empty line: the interactive shell) and returns the program's
  // exit status, or -1 when it could not be run (the error raised and continued, or the
  // line refused by the runner with its message).
  virtual int RunCommand(std::string_view command_line) = 0;
  // Sets NAME=value in the environment of the programs of the command lines that follow
  // (not the interactive shell's); an empty value takes the setting away again.
  virtual void SetCommandVariable(std::string_view name, std::string_view value) = 0;
  // Runs the interactive shell as RunCommand("") does and returns the host directory it
  // ended in when that is not the program's own (nothing when it could not be run).
  virtual std::optional<std::string> RunShell() = 0;
};

}  // namespace ruk::screen

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::host::runner {

enum class ShellKind { kBash, kZsh, kPosix, kOther };

// The kind of start-up a shell takes, from its program name.
ShellKind KindOfShell(std::string_view shell_path);

// The start-up RUK adds for the interactive shell, in a private temporary directory that
// is removed when this is dropped; the user's own files are read first and never touched.
// It defines EXIT, in any case, as exit, and on the shell's exit (also by exit or Ctrl+D)
// writes `pwd -P` into a file of that directory. A shell of another kind, or a start-up
// that cannot be made, runs without it.
class ShellStartup {
 public:
  explicit ShellStartup(ShellKind kind);
  ~ShellStartup();
  ShellStartup(const ShellStartup&) = delete;
  ShellStartup& operator=(const ShellStartup&) = delete;

  // Arguments after the program name, and NAME=value settings for the environment.
  const std::vector<std::string>& Arguments() const { return arguments_; }
  const std::vector<std::string>& Environment() const { return environment_; }
  // The directory the shell was in when it ended; empty when it wrote none.
  std::optional<std::string> FinalDirectory() const;

 private:
  bool WriteFile(const std::string& name, const std::string& text);

  std::string directory_;  // empty: no start-up
  std::vector<std::string> files_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
};

}  // namespace ruk::host::runner

/*
 * Prepares what an interactive shell needs to report the directory it ends in. The constructor
 * writes start-up files into a fresh temporary directory and fills the arguments and environment
 * that lead the shell to them. Those files register an exit function that saves the directory, and
 * FinalDirectory reads it back after the shell has ended but before the destructor deletes
 * everything. directory_ stays empty when nothing was set up, and both of those then do nothing.
 */
#include "host/runner/shell_startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ruk::host::runner {

namespace {

// Written by the generated shell function, read by FinalDirectory and unlinked by the destructor,
// so all three must agree on it.
constexpr const char* kDirectoryFile = "directory";

// A single-quoted shell word holding `text` exactly.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // No escape works inside single quotes, so the word is closed, a quote added and the word
      // reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A temporary directory whose path needs no quoting anywhere (POSIX sh expands ENV).
std::string TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || *base != '/') return "/tmp";
  for (const char* p = base; *p != '\0'; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '.' || c == '_' || c == '-';
    // One other character, such as a space or $, gives up the whole path.
    if (!plain) return "/tmp";
  }
  return base;
}

// EXIT in every spelling of its case but the shell's own "exit", as the DOS
// interpreter takes it.
std::string ExitAliases() {
  std::string aliases = "alias";
  // Bit i upper-cases letter i, so 5 gives ExIt; 0 is left out because it would be exit itself.
  for (unsigned upper = 1; upper < 16; ++upper) {
    aliases += ' ';
    for (unsigned i = 0; i < 4; ++i) {
      const char c = "exit"[i];
      aliases += (upper & (1u << i)) ? static_cast<char>(c - 'a' + 'A') : c;
    }
    aliases += "=exit";
  }
  return aliases + "\n";
}

std::string Common(const std::string& directory_file) {
  // >| writes even where the user's files have set noclobber.
  return ExitAliases() + "__ruk_exit() { pwd -P >| " + Quoted(directory_file) + "; }\n";
}

// Sources a user's file when it exists; `path` is a shell expression.
std::string SourceIfThere(const std::string& path) {
  return "if [ -f " + path + " ]; then . " + path + "; fi\n";
}

}  // namespace

ShellKind KindOfShell(std::string_view shell_path) {
  const std::size_t slash = shell_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? shell_path : shell_path.substr(slash + 1);
  // Exact match on the last path component: /usr/bin/bash is kBash, bash-5 is kOther.
  if (name == "bash") return ShellKind::kBash;
  if (name == "zsh") return ShellKind::kZsh;
  for (std::string_view posix : {"sh", "dash", "ash", "ksh", "mksh", "ksh93", "posh", "yash"}) {
    if (name == posix) return ShellKind::kPosix;
  }
  return ShellKind::kOther;
}

ShellStartup::ShellStartup(ShellKind kind) {
  if (kind == ShellKind::kOther) return;
  std::string pattern = TemporaryBase() + "/ruk-shell-XXXXXX";
  // mkdtemp fills in the X's in place; directory_ is set only on success, so the destructor never
  // removes a directory not made here.
  if (mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  const std::string directory_file = directory_ + "/" + kDirectoryFile;
  bool written = false;
  switch (kind) {
    case ShellKind::kBash:
      // --rcfile replaces ~/.bashrc, so it is read first.
      written = WriteFile(
          "bashrc", SourceIfThere("~/.bashrc") + Common(directory_file) + "trap __ruk_exit EXIT\n");
      // Bash wants long options before single-letter ones.
      arguments_ = {"--rcfile", directory_ + "/bashrc", "-i"};
      break;
    case ShellKind::kZsh: {
      // ZDOTDIR points zsh here; the user's ZDOTDIR (or none) is put back before the
      // user's own files are read.
      const char* user = std::getenv("ZDOTDIR");
      const std::string restore =
          user ? "ZDOTDIR=" + Quoted(user) + "\n" : std::string("unset ZDOTDIR\n");
      const std::string home = "\"${ZDOTDIR:-$HOME}\"";
      // zsh looks ZDOTDIR up again for each file. So .zshenv points it back here after the user's
      // .zshenv, which may have changed it, and .zshrc restores the remembered value. The -
      // without a colon tells unset from empty.
      written = WriteFile(".zshenv", restore + SourceIfThere(home + "/.zshenv") +
                                         "__ruk_zdotdir=${ZDOTDIR-__ruk_none}\n"
                                         "ZDOTDIR=" +
                                         Quoted(directory_) + "\n") &&
                WriteFile(".zshrc",
                          "if [ \"$__ruk_zdotdir\" = __ruk_none ]; then unset ZDOTDIR; "
                          "else ZDOTDIR=$__ruk_zdotdir; fi\n"
                          "unset __ruk_zdotdir\n" +
                              SourceIfThere(home + "/.zshrc") + Common(directory_file) +
                              "zshexit_functions+=(__ruk_exit)\n");
      environment_ = {"ZDOTDIR=" + directory_};
      arguments_ = {"-i"};
      break;
    }
    case ShellKind::kPosix: {
      // The user's ENV is put back, so that shells started from this one read only it.
      const char* user = std::getenv("ENV");
      const std::string user_env = user && *user
                                       ? "ENV=" + Quoted(user) + "\n" + SourceIfThere(Quoted(user))
                                       : std::string("unset ENV\n");
      written = WriteFile("env", user_env + Common(directory_file) + "trap __ruk_exit EXIT\n");
      environment_ = {"ENV=" + directory_ + "/env"};
      arguments_ = {"-i"};
      break;
    }
    case ShellKind::kOther:
      break;
  }
  // The shell then starts plainly; files already written stay listed for the destructor.
  if (!written) {
    arguments_.clear();
    environment_.clear();
  }
  // The shell creates this one, so WriteFile never lists it; left behind, it would make rmdir
  // fail.
  files_.push_back(kDirectoryFile);
}

ShellStartup::~ShellStartup() {
  if (directory_.empty()) return;
  for (const auto& name : files_) unlink((directory_ + "/" + name).c_str());
  rmdir(directory_.c_str());
}

bool ShellStartup::WriteFile(const std::string& name, const std::string& text) {
  // Listed before opening, so that a half-written file is removed too.
  files_.push_back(name);
  const std::string path = directory_ + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the expression so that it runs even after a failed write.
  ok = close(fd) == 0 && ok;
  return ok;
}

std::optional<std::string> ShellStartup::FinalDirectory() const {
  if (directory_.empty()) return std::nullopt;
  std::ifstream file(directory_ + "/" + kDirectoryFile, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  std::string directory = text.str();
  // Drops only the newline pwd adds; one belonging to the directory's name stays.
  if (!directory.empty() && directory.back() == '\n') directory.pop_back();
  if (directory.empty() || directory.front() != '/') return std::nullopt;
  return directory;
}

}  // namespace ruk::host::runner

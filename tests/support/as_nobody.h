#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

// A body run as the unprivileged user nobody, for what root is never refused: a tree of
// directories without write permission.
namespace ruk::testing {

inline constexpr uid_t kNobody = 65534;

// Gives `root` and everything below it to nobody, links as themselves.
inline void GiveToNobody(const std::filesystem::path& root) {
  lchown(root.c_str(), kNobody, kNobody);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    lchown(entry.path().c_str(), kNobody, kNobody);
  }
}

// `body` run in a forked child as nobody; its exit status, 100 when the child could not
// become nobody, -1 when it did not exit.
inline int AsNobody(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
        setresuid(kNobody, kNobody, kNobody) != 0) {
      _exit(100);
    }
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace ruk::testing

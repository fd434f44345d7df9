#include "host/runner/tools.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ruk::host::runner {
namespace {

// Without /proc the running executable cannot be found; the tools must then be looked
// for nowhere, never in a directory relative to the current one (where anybody's
// archives and their planted programs lie).
TEST(DefaultToolsDirectory, WithoutProcItIsNeverRelative) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      _exit(77);
    }
    const std::string directory = DefaultToolsDirectory();
    _exit(directory.empty() || directory.front() == '/' ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot hide /proc here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ruk::host::runner

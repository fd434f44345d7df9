#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// Mounts made by a test: the process first moved into a mount namespace of its own with
// every mount private, so that nothing it mounts is seen outside it or outlives it, and
// each mount undone when the test ends.
namespace ruk::testing {

// Empty when the process has a mount namespace of its own now; else why not, for a skip.
inline const std::string& OwnMountNamespace() {
  static const std::string why = []() -> std::string {
    if (geteuid() != 0) return "mounts need root";
    if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mounts cannot be made private: ") + strerror(errno);
    }
    return "";
  }();
  return why;
}

// A bind mount of `source` onto `target`, or a tmpfs there when `source` is empty (of
// `tmpfs_size`); undone (detached) when it goes out of scope or by Undo.
class TestMount {
 public:
  TestMount(const std::string& source, const std::string& target,
            const std::string& tmpfs_size = "1m")
      : target_(target) {
    const std::string options = "size=" + tmpfs_size;
    const int made = source.empty()
                         ? mount("ruk-test", target.c_str(), "tmpfs", 0, options.c_str())
                         : mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
    if (made != 0) error_ = strerror(errno);
  }
  ~TestMount() { Undo(); }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  // Empty when mounted; else why not.
  const std::string& Error() const { return error_; }
  void Undo() {
    if (error_.empty() && !undone_) umount2(target_.c_str(), MNT_DETACH);
    undone_ = true;
  }

 private:
  std::string target_;
  std::string error_;
  bool undone_ = false;
};

}  // namespace ruk::testing

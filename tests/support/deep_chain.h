#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ruk::testing {

// A chain of nested directories below `base`, deeper than a host path can be written
// (longer than PATH_MAX): made, entered, filled and removed through directory descriptors
// only, as no call that takes a whole path reaches its bottom.
class DeepChain {
 public:
  // 260 names of 16 characters make a path of about 4,400 bytes.
  static constexpr std::size_t kDepth = 260;

  explicit DeepChain(std::string base, std::size_t depth = kDepth) : base_(std::move(base)) {
    int fd = Open(AT_FDCWD, base_.c_str());
    for (std::size_t i = 0; i < depth; ++i) {
      std::string name = std::to_string(1000 + i % 1000).substr(1);
      name = "nested-level-" + name;  // 16 characters, not a plain 8.3 name
      names_.push_back(name);
      if (mkdirat(fd, name.c_str(), 0755) != 0) Fail(fd, "mkdirat");
      const int next = Open(fd, name.c_str());
      close(fd);
      fd = next;
    }
    bottom_ = fd;
  }
  ~DeepChain() {
    // From the bottom up, one descriptor at a time: empty each level, go to its parent
    // through "..", remove it there.
    int fd = bottom_;
    for (std::size_t i = names_.size(); i-- > 0 && fd >= 0;) {
      Empty(fd);
      const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = parent;
      if (fd >= 0) unlinkat(fd, names_[i].c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0) close(fd);
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  // The host names from the top down.
  const std::vector<std::string>& Names() const { return names_; }
  // The bottom's host path, as a text (no call can take it whole).
  std::string Path() const {
    std::string path = base_;
    for (const auto& name : names_) path += "/" + name;
    return path;
  }
  // Makes the bottom the current directory.
  void Enter() const {
    if (fchdir(bottom_) != 0) throw std::runtime_error("fchdir to the bottom failed");
  }
  void File(const std::string& name, const std::string& content = "") const {
    const int fd = openat(bottom_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    const bool written =
        content.empty() || write(fd, content.data(), content.size()) == ssize_t(content.size());
    close(fd);
    if (!written) throw std::runtime_error("cannot write " + name);
  }
  void Dir(const std::string& name) const {
    if (mkdirat(bottom_, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat " + name);
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return fstatat(bottom_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

 private:
  static int Open(int at, const char* name) {
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + name);
    return fd;
  }
  [[noreturn]] static void Fail(int fd, const char* what) {
    close(fd);
    throw std::runtime_error(what);
  }
  // Removes everything in the directory (the tests leave only shallow trees there).
  static void Empty(int fd) {
    const int own = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = own < 0 ? nullptr : fdopendir(own);
    if (dir == nullptr) {
      if (own >= 0) close(own);
      return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    for (const auto& name : names) {
      if (unlinkat(fd, name.c_str(), 0) == 0) continue;
      const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        Empty(sub);
        close(sub);
      }
      unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
  }

  std::string base_;
  std::vector<std::string> names_;
  int bottom_ = -1;
};

}  // namespace ruk::testing

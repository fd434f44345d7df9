#pragma once

#include <string>

// Opening host directories without ever following a symbolic link, for the operations that
// read or change a directory (searches, deletion, removal).
namespace ruk::host::dos {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

// Opens the directory at an absolute host path, one component at a time from "/", refusing
// any symbolic link on the way or at the end (errno ELOOP); a missing component or a file
// on the way gives ENOENT or ENOTDIR. `readable`: open for listing, else only as a place to
// work in (O_PATH, which needs no read permission).
Fd OpenDirectoryNoFollow(const std::string& host_path, bool readable);

}  // namespace ruk::host::dos

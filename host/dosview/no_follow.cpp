#include "host/dosview/no_follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ruk::host::dos {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Fd OpenDirectoryNoFollow(const std::string& host_path, bool readable) {
  if (host_path.empty() || host_path.front() != '/') {
    errno = ENOENT;
    return Fd{};
  }
  std::vector<std::string> components;
  std::size_t start = 1;
  while (start <= host_path.size()) {
    std::size_t end = host_path.find('/', start);
    if (end == std::string::npos) end = host_path.size();
    if (end > start) components.push_back(host_path.substr(start, end - start));
    start = end + 1;
  }
  const int final_flags = (readable ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int walk_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd current(open("/", components.empty() ? final_flags : walk_flags));
  for (std::size_t i = 0; i < components.size() && current.Valid(); ++i) {
    const char* name = components[i].c_str();
    Fd next(openat(current.Get(), name, i + 1 == components.size() ? final_flags : walk_flags));
    if (!next.Valid() && (errno == ENOTDIR || errno == ELOOP)) {
      // Tell a link (refused) from a file on the way (not found).
      const int saved = errno;
      struct stat st {};
      const bool is_link =
          fstatat(current.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      errno = is_link ? ELOOP : saved == ELOOP ? ENOTDIR : saved;
      return Fd{};
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace ruk::host::dos

#include "host/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "errors/errors.h"
#include "host/fileops/failure_cause.h"

namespace ruk::host::files {
namespace {

// Closes `fd` and returns `result`, keeping the recorded cause of the first failure.
int CloseAfter(int fd, int result) {
  ::close(fd);
  return result;
}

std::string NotRegular(std::string_view name) {
  return std::string(name) + " is not a regular file";
}

}  // namespace

int CreateEmpty(std::string_view name) {
  const std::string path(name);
  // O_NOFOLLOW: a planted link must not make us empty its target. O_NONBLOCK: a FIFO of
  // that name must not hang the program. The mode check below refuses both.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) fd = ::open(path.c_str(), flags);
  if (fd < 0) return FailWithErrno(errno, false, errno == ENOENT || errno == ENOTDIR);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return CloseAfter(fd, FailWithErrno(errno));
  if (!S_ISREG(status.st_mode)) {
    return CloseAfter(fd, FailWith(errors::kPathFileAccess, NotRegular(name)));
  }
  // An existing read-only file refuses to be opened for writing; root would not be stopped
  // by the permission bits, so the mode is checked before anything is cut. A file made just
  // now is ours whatever the umask gave it.
  if (!created && (status.st_mode & 0222) == 0) {
    return CloseAfter(fd, FailWith(errors::kPathFileAccess, std::string(name) + " is read-only"));
  }
  if (::ftruncate(fd, 0) != 0) return CloseAfter(fd, FailWithErrno(errno));
  if (::close(fd) != 0) return FailWithErrno(errno);
  return 0;
}

int ReadAll(std::string_view name, std::size_t max_bytes, std::string& bytes) {
  const std::string path(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno, false, errno == ENOTDIR);
  struct stat status {};
  if (::fstat(fd, &status) != 0) return CloseAfter(fd, FailWithErrno(errno));
  if (!S_ISREG(status.st_mode)) {
    return CloseAfter(fd, FailWith(errors::kPathFileAccess, NotRegular(name)));
  }
  const std::string too_large = path + " is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<std::size_t>(status.st_size) > max_bytes) {
    return CloseAfter(fd, FailWith(errors::kPathFileAccess, too_large));
  }
  // Read one byte past the limit, so that a file growing meanwhile is refused as well.
  std::string content(max_bytes + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return CloseAfter(fd, FailWithErrno(errno));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return CloseAfter(fd, FailWith(errors::kPathFileAccess, too_large));
  if (::close(fd) != 0) return FailWithErrno(errno);
  content.resize(filled);
  bytes = std::move(content);
  return 0;
}

}  // namespace ruk::host::files

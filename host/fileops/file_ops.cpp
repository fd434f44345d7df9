/*
 * Reads a regular file through one descriptor, so the type and size checks concern the very file
 * that is read. The caller's `bytes` is assigned only after the close has succeeded; a failure
 * leaves it untouched.
 */
#include "host/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "errors/errors.h"
#include "host/fileops/failure_cause.h"

namespace ruk::host::fileops {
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

int ReadAll(std::string_view name, std::size_t max_bytes, std::string& bytes) {
  const std::string path(name);
  // Without O_NONBLOCK, opening a FIFO that has no writer would block before the type check could
  // refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno, false, errno == ENOTDIR);
  struct stat status {};
  // The argument is evaluated before the call, so errno is read before close() can change it.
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
  // With a limit of 10 the buffer holds 11: a 10-byte file stops at end of file with `filled` 10
  // and passes, while an eleventh byte fills the buffer and is refused.
  if (filled > max_bytes) return CloseAfter(fd, FailWith(errors::kPathFileAccess, too_large));
  if (::close(fd) != 0) return FailWithErrno(errno);
  content.resize(filled);
  bytes = std::move(content);
  return 0;
}

}  // namespace ruk::host::fileops

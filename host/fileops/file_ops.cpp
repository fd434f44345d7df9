#include "host/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/read_all.h"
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
  // Bounded as it is read, so that a file growing meanwhile is refused as well.
  std::string content;
  const int error_number = base::ReadAll(fd, max_bytes, content);
  if (error_number == EFBIG) return CloseAfter(fd, FailWith(errors::kPathFileAccess, too_large));
  if (error_number != 0) return CloseAfter(fd, FailWithErrno(error_number));
  if (::close(fd) != 0) return FailWithErrno(errno);
  bytes = std::move(content);
  return 0;
}

}  // namespace ruk::host::fileops

#include "host/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/read_all.h"
#include "base/unique_fd.h"
#include "errors/errors.h"
#include "host/fileops/file_failure.h"

namespace ruk::host::fileops {
namespace {

std::string NotRegular(std::string_view name) {
  return std::string(name) + " is not a regular file";
}

}  // namespace

FileResult<std::string> ReadAll(std::string_view name, std::size_t max_bytes) {
  const std::string path(name);
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) return FailWithErrno(errno, false, errno == ENOTDIR);
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return FailWithErrno(errno);
  if (!S_ISREG(status.st_mode)) {
    return FailWith(errors::kPathFileAccess, NotRegular(name));
  }
  const std::string too_large = path + " is larger than " + std::to_string(max_bytes) + " bytes";
  if (static_cast<std::size_t>(status.st_size) > max_bytes) {
    return FailWith(errors::kPathFileAccess, too_large);
  }
  // Bounded as it is read, so that a file growing meanwhile is refused as well.
  std::string content;
  const int error_number = base::ReadAll(fd.Get(), max_bytes, content);
  if (error_number == EFBIG) return FailWith(errors::kPathFileAccess, too_large);
  if (error_number != 0) return FailWithErrno(error_number);
  // Closing may tell of a read that failed late (on a network filesystem).
  if (::close(fd.Release()) != 0) return FailWithErrno(errno);
  return content;
}

}  // namespace ruk::host::fileops

#include "tools/scanner/report.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/write_all.h"

namespace ruk::tools::scanner {

namespace {

constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

std::string OpenError(int error) {
  if (error == ELOOP) return "it is a symbolic link";
  return std::strerror(error);
}

}  // namespace

std::optional<std::string> AppendToReport(const std::string& path, std::string_view text) {
  bool created = true;
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path.c_str(), kFlags);
  }
  if (fd < 0) return OpenError(errno);
  std::optional<std::string> error;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = "it is not a regular file";
  } else if (created && fchmod(fd, 0644) != 0) {
    // The mode asked for, whatever the umask.
    error = std::strerror(errno);
  }
  if (!error) {
    if (const int error_number = base::WriteAll(fd, text); error_number != 0)
      error = std::strerror(error_number);
  }
  if (close(fd) != 0 && !error) error = std::strerror(errno);
  return error;
}

}  // namespace ruk::tools::scanner

/*
 * Opens or creates the report, refusing a symbolic link as the path's last component, judges the
 * file through its descriptor, then appends the text and returns the first failure met.
 */
#include "tools/scanner/report.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/write_all.h"

namespace ruk::tools::scanner {

namespace {

// O_NONBLOCK keeps the open from hanging on a FIFO that nobody reads.
constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

base::Failure OpenError(int error) {
  if (error == ELOOP) return base::Failure{ELOOP, "it is a symbolic link"};
  return base::ErrnoFailure(error);
}

}  // namespace

base::Result<void> AppendToReport(const std::string& path, std::string_view text) {
  bool created = true;
  // O_EXCL tells a file made here from one already there, so that the fchmod below leaves an
  // existing report's mode alone.
  int fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path.c_str(), kFlags);
  }
  if (fd < 0) return OpenError(errno);
  base::Result<void> written;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    written = base::ErrnoFailure(errno);
  } else if (!S_ISREG(info.st_mode)) {
    written = base::Failure{EINVAL, "it is not a regular file"};
  } else if (created && fchmod(fd, 0644) != 0) {
    // The mode asked for, whatever the umask.
    written = base::ErrnoFailure(errno);
  } else if (const int error_number = base::WriteAll(fd, text); error_number != 0) {
    written = base::ErrnoFailure(error_number);
  }
  // A failed close counts only when everything before it went well, so it cannot replace an
  // earlier error.
  if (close(fd) != 0 && written) written = base::ErrnoFailure(errno);
  return written;
}

}  // namespace ruk::tools::scanner

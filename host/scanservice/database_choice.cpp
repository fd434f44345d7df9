/*
 * Probes the named path by opening and reading it, then publishes its absolute form in the
 * environment only if that succeeded.
 */
#include "host/scanservice/database_choice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/unique_fd.h"

namespace ruk::host::scanservice {

base::Result<void> ChooseDatabase(const std::string& path) {
  if (path.empty()) return base::Failure{ENOENT, "no database named"};
  // Without O_NONBLOCK, a FIFO with no writer would block here and never reach the type check.
  const base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.Valid()) return base::ErrnoFailure(errno);
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0) return base::ErrnoFailure(errno);
  if (S_ISDIR(info.st_mode)) {
    // A directory is read entry by entry: one that opens but cannot be listed is unreadable.
    DIR* listing = fdopendir(dup(fd.Get()));
    if (listing == nullptr) return base::ErrnoFailure(errno);
    // readdir returns null at the end and on error alike; errno, cleared first, tells them apart.
    errno = 0;
    const bool listed = readdir(listing) != nullptr || errno == 0;
    const int error = errno;
    closedir(listing);
    if (!listed) return base::ErrnoFailure(error);
  } else if (S_ISREG(info.st_mode)) {
    char byte = 0;
    // An empty file reads 0 bytes and passes; only -1 is refused.
    if (pread(fd.Get(), &byte, 1, 0) < 0) return base::ErrnoFailure(errno);
  } else {
    return base::Failure{EINVAL, "not a file or a directory"};
  }
  char absolute[PATH_MAX];
  if (realpath(path.c_str(), absolute) == nullptr) return base::ErrnoFailure(errno);
  // Comes last, so an earlier failure leaves the variable as it was.
  if (setenv("RUK_SCAN_DATABASE", absolute, 1) != 0) return base::ErrnoFailure(errno);
  return {};
}

}  // namespace ruk::host::scanservice

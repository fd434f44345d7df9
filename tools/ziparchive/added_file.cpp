/*
 * Opens a path for reading and checks the opened descriptor, not the path, so the file judged is
 * the file later read.
 */
#include "tools/ziparchive/added_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ziparchive/shown_name.h"

namespace ruk::tools::ziparchive {
namespace {

base::Failure Failed(const std::string& path, int error_number) {
  return {error_number, ShownName(path) + ": " + std::strerror(error_number)};
}

}  // namespace

base::Result<base::UniqueFd> OpenAddedFile(const std::string& path) {
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ELOOP)
      return base::Failure{ELOOP, ShownName(path) + ": a symbolic link, not a regular file"};
    return Failed(path, errno);
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return Failed(path, errno);
  if (!S_ISREG(st.st_mode)) return base::Failure{0, ShownName(path) + ": not a regular file"};
  // O_NONBLOCK was wanted only for the open, which on a FIFO would otherwise wait for a writer; by
  // now the file is known to be regular.
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace ruk::tools::ziparchive

/*
 * Opens the path first and judges the descriptor afterwards, so the type check and the later reads
 * concern the same file.
 */
#include "tools/ziparchive/added_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/ziparchive/shown_name.h"

namespace ruk::tools::ziparchive {

base::UniqueFd OpenAddedFile(const std::string& path, std::string* failure) {
  // O_NONBLOCK lets the open of a FIFO without a writer return, so that fstat can refuse it.
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    *failure = ShownName(path) + ": " +
               (errno == ELOOP ? "a symbolic link, not a regular file" : std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) {
    *failure = ShownName(path) + ": " + std::strerror(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    *failure = ShownName(path) + ": not a regular file";
    return {};
  }
  // Back to blocking reads, with the other flags kept.
  fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace ruk::tools::ziparchive

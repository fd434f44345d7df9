/*
 * Collects entry names until readdir returns null, then uses errno to tell the end of the
 * directory from a read error.
 */
#include "base/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace ruk::base {

Result<std::vector<std::string>> NamesIn(int directory) {
  // Opening "." gives a file offset of its own; a dup would share the caller's.
  const int own = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return ErrnoFailure(errno);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(fdopendir(own), closedir);
  if (!listing) {
    const int error = errno;
    // closedir is not run for a null pointer, so the descriptor must be closed here.
    close(own);
    return ErrnoFailure(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return ErrnoFailure(errno);
  return names;
}

}  // namespace ruk::base

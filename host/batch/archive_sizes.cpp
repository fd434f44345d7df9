/*
 * Finds the file behind a DOS name and asks the host for its size.
 */
#include "host/batch/archive_sizes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "host/dos_view.h"

namespace ruk::host::batch {

std::uint64_t ArchiveSize(std::string_view dos_name) {
  const auto name = dosview::LookupName(AT_FDCWD, dos_name);
  struct stat info {};
  // A link is not followed: its own size is returned.
  if (!name || fstatat(AT_FDCWD, name->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace ruk::host::batch

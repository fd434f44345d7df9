/*
 * Resolves a DOS path and describes the entry there by device, inode and file type.
 */
#include "host/dosview/identity.h"

#include <sys/stat.h>

#include "host/dosview/paths.h"

namespace ruk::host::dosview {

std::optional<Identity> IdentityOf(std::string_view dos_path) {
  const auto resolved = Resolve(dos_path);
  if (!resolved || !resolved->complete) return std::nullopt;
  struct stat info {};
  if (lstat(HostPathOf(resolved->components).c_str(), &info) != 0) return std::nullopt;
  // S_IFMT keeps only the type bits, so a change of permissions does not make the entry look like
  // another.
  return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                  static_cast<std::uint32_t>(info.st_mode & S_IFMT)};
}

}  // namespace ruk::host::dosview

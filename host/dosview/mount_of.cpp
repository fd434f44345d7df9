/*
 * Finds the mount of a DOS path's last entry by asking for its name inside the opened parent
 * directory, so the entry itself need not be opened.
 */
#include "host/dosview/mount_of.h"

#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"
#include "host/mount_id.h"

namespace ruk::host::dosview {

std::optional<MountId> MountOf(std::string_view dos_path) {
  const auto resolved = Resolve(dos_path);
  if (!resolved || !resolved->complete || resolved->host_only) return std::nullopt;
  Components parent = resolved->components;
  // The drive root has no parent among the components, so its own descriptor is asked.
  if (parent.empty()) {
    const Fd root = OpenDirectoryNoFollow(HostPathOf(parent), false);
    return root.Valid() ? MountIdAt(root.Get()) : std::nullopt;
  }
  const std::string name = parent.back();
  parent.pop_back();
  const Fd directory = OpenDirectoryNoFollow(HostPathOf(parent), false);
  if (!directory.Valid()) return std::nullopt;
  return MountIdAt(directory.Get(), name.c_str());
}

}  // namespace ruk::host::dosview

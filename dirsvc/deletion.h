#pragma once

#include <string_view>

#include "host/dosview/mount_of.h"
#include "host/file_ops.h"

namespace ruk::dirsvc {

// Deletes every ordinary file matching a name or pattern, in directory order; raises 53
// when nothing matches, 75 when a deletion is refused (and stops there).
void DeleteFiles(std::string_view name);
// Deletes the marker file this program made, under `name` in any letter case, and no other
// file: raises 53 when it is gone or another file now holds the name (nothing deleted),
// 75 when it is read-only.
void DeleteMarkerFile(std::string_view name, const host::fileops::MarkerFile& marker);
// Removes a directory; raises 75 when it is not empty, 76 for any other failure.
void RemoveDirectory(std::string_view path);
// As DeleteFiles and RemoveDirectory for a walk that stays on one mount: a directory found
// on another (mounted there, even during the walk) is left as it is, nothing raised, and
// the answer is false.
bool DeleteFilesOnMount(std::string_view name, host::dosview::MountId mount);
bool RemoveDirectoryOnMount(std::string_view path, host::dosview::MountId mount);

}  // namespace ruk::dirsvc

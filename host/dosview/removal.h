#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/dosview/mount_of.h"

// Deleting files and removing directories by DOS names, with the rules of the DOS system
// that Linux does not give by itself: a read-only file is refused, the current directory
// cannot be removed. Every directory on the way is opened without following a symbolic
// link, and a path that crosses one is refused; a link that matches is removed as itself.
namespace ruk::host::dosview {

// Why a deletion or removal was refused: the words and the errno behind them (0 for a DOS
// rule's refusal), the system's error number it is raised with, the path concerned.
struct RemovalFailure : base::Failure {
  int number = 0;
  std::string dos_path;      // the file or directory concerned
  bool mount_point = false;  // refused: the directory is not on the mount asked for
};
using Removal = base::Result<void, RemovalFailure>;

// Deletes, in directory order, every entry matching a DOS name or pattern that is neither a
// directory nor a system file (FIFO, socket, device). 53 when nothing matches (or the
// directory is missing); 75 for a read-only file, a refused deletion or a path through a
// symbolic link, stopping there with the earlier deletions done; 53 for any other failure.
// With `on_mount`, for a tree the program made and walks itself: a directory opened on another
// mount (something mounted there, even after the path was looked at) has nothing deleted, 75
// and `mount_point`; one without the owner's write permission is given it first.
Removal DeleteMatching(std::string_view dos_name, std::optional<MountId> on_mount = {});

// Removes an empty directory. 75 when it is not empty, the removal is refused or the path
// crosses a symbolic link; 76 when it is missing, not a directory, the root or the current
// directory, or for any other failure. With `on_mount`, as above: a directory or a parent
// of another mount is left, 75 and `mount_point`; a parent without the owner's write
// permission is given it first.
Removal RemoveDirectoryAt(std::string_view dos_path, std::optional<MountId> on_mount = {});

}  // namespace ruk::host::dosview

/*
 * Deletes files and removes directories named by DOS paths. Both entry points resolve the path to
 * host names, open the directory holding the target without following links, and from then on work
 * relative to that descriptor rather than the path. Deletion lists the directory and settles the
 * full set of matches before the first unlink; directory removal examines the single target and
 * then unlinks it. When a mount is given, it is checked before permissions are changed or anything
 * is removed. Failures carry the DOS path, the words and the error number to raise.
 */
#include "host/dosview/removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "errors/errors.h"
#include "host/dosview/directory.h"
#include "host/dosview/entry_info.h"
#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"
#include "host/dosview/patterns.h"
#include "host/mount_id.h"

namespace ruk::host::dosview {
namespace {

using errors::kFileNotFound;
using errors::kPathFileAccess;
using errors::kPathNotFound;

// Lower-cases the first letter so that the words can follow a colon: "Permission denied" becomes
// "permission denied".
std::string Cause(int errno_value) {
  std::string cause = std::strerror(errno_value);
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z')
    cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
  return cause;
}

// The errors that mean the entry is there but may not be removed. Callers turn these into 75 and
// other errors into their own "not found" number, 53 for files and 76 for directories.
bool IsRefusal(int errno_value) {
  return errno_value == EACCES || errno_value == EPERM || errno_value == EROFS ||
         errno_value == EBUSY || errno_value == ETXTBSY;
}

RemovalFailure Refused(int number, std::string dos_path, std::string words, int errno_value = 0) {
  RemovalFailure failure;
  failure.errno_value = errno_value;
  failure.words = std::move(words);
  failure.number = number;
  failure.dos_path = std::move(dos_path);
  return failure;
}

// The root already ends in a backslash and other directories do not: "C:\" and "A.TXT" give
// "C:\A.TXT", "C:\ZIPS" and "A.TXT" give "C:\ZIPS\A.TXT".
std::string Join(const std::string& directory, const std::string& name) {
  return directory.ends_with('\\') ? directory + name : directory + "\\" + name;
}

// One file to delete: the host name is what gets unlinked, the DOS name is what a failure reports,
// and the attribute is the one read while matching.
struct Match {
  std::string host_name;
  std::string dos_name;
  std::uint8_t attribute;
};

// The plain files of `entries` that `dos_name` (a name or a pattern) names: hidden, system
// and directory entries are never deleted.
std::vector<Match> Matching(int directory_fd, const std::vector<Entry>& entries,
                            const std::string& dos_name) {
  std::vector<const Entry*> candidates;
  if (HasWildcards(dos_name)) {
    for (const auto& entry : entries) {
      if (MatchesPattern(dos_name, entry.dos_name)) candidates.push_back(&entry);
    }
  } else if (const Entry* entry = FindByDosName(entries, dos_name)) {
    candidates.push_back(entry);
  }
  std::vector<Match> matches;
  for (const Entry* entry : candidates) {
    const auto info = StatEntry(directory_fd, entry->host_name);
    // An entry that can no longer be examined is passed over like an excluded one, so it does not
    // stop the other matches from being deleted.
    if (!info || (info->attribute & (kHidden | kSystem | kDirectory)) != 0) continue;
    matches.push_back({entry->host_name, entry->dos_name, info->attribute});
  }
  return matches;
}

// Deletes the matches in order, stopping at the first that cannot go.
Removal RemoveMatches(int directory_fd, const std::string& dos_directory,
                      const std::vector<Match>& matches) {
  for (const auto& match : matches) {
    const std::string path = Join(dos_directory, match.dos_name);
    // Linux asks for write permission on the directory, not on the file, so unlinkat() alone would
    // delete a read-only file.
    if (match.attribute & kReadOnly) return Refused(kPathFileAccess, path, "the file is read-only");
    if (unlinkat(directory_fd, match.host_name.c_str(), 0) != 0) {
      // Saved at once, since building the words and the failure may change errno.
      const int error = errno;
      return Refused(IsRefusal(error) ? kPathFileAccess : kFileNotFound, path, Cause(error), error);
    }
  }
  return {};
}

// Whether `name` in `fd` (the directory itself when empty) lies off the mount asked for.
bool OffMount(int fd, const char* name, std::optional<MountId> on_mount) {
  // Without a mount asked for, nothing is off it. A mount id that cannot be read compares unequal
  // and so counts as off the mount, which makes callers refuse rather than go on.
  return on_mount && MountIdAt(fd, name) != on_mount;
}

// A directory of a tree the program made and walks itself, extracted without write
// permission, is given it so that its files can go.
void GiveOwnerWrite(int fd) {
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
    // The mask drops the file type and keeps the other mode bits, so 0555 becomes 0755. A failed
    // change is not reported here; the unlink that needed it fails instead.
    fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
  }
}

// Carries the same number as other refusals, 75, so the flag is what lets a caller tell a mount
// point from a read-only file.
RemovalFailure MountPoint(const std::string& path) {
  RemovalFailure failure = Refused(kPathFileAccess, path, "it is a mount point");
  failure.mount_point = true;
  return failure;
}

}  // namespace

Removal DeleteMatching(std::string_view dos_name, std::optional<MountId> on_mount) {
  const SplitPath split = SplitLast(dos_name);
  const auto resolved = Resolve(split.directory);
  if (!resolved) return Refused(kFileNotFound, std::string(dos_name), "the directory is unknown");
  const std::string dos_directory = DosPathOf(resolved->components);
  const std::string wanted = Join(dos_directory, split.last);
  // A path ending in a separator, such as "C:\ZIPS\", names no file to delete.
  if (split.last.empty() || !resolved->complete) {
    return Refused(kFileNotFound, wanted, "no such file or directory");
  }
  Fd directory = OpenDirectoryNoFollow(HostPathOf(resolved->components), true);
  if (!directory.Valid()) {
    if (errno == ELOOP) return Refused(kPathFileAccess, wanted, "the path crosses a symbolic link");
    const int error = errno;
    return Refused(kFileNotFound, wanted, Cause(error), error);
  }
  // Asked of the open descriptor, so the answer holds for the very directory that is listed and
  // emptied below. It must precede GiveOwnerWrite, or a directory on a foreign mount would have
  // its mode changed.
  if (OffMount(directory.Get(), "", on_mount)) return MountPoint(dos_directory);
  if (on_mount) GiveOwnerWrite(directory.Get());
  const auto entries = ListDirectory(directory.Get(), false);
  if (!entries) return Refused(kFileNotFound, wanted, "the directory cannot be read");

  const std::vector<Match> matches = Matching(directory.Get(), *entries, split.last);
  // Also reached when the name exists but belongs to a hidden, system or directory entry, which
  // Matching leaves out.
  if (matches.empty()) return Refused(kFileNotFound, wanted, "no such file");
  return RemoveMatches(directory.Get(), dos_directory, matches);
}

Removal RemoveDirectoryAt(std::string_view dos_path, std::optional<MountId> on_mount) {
  const auto resolved = Resolve(dos_path);
  if (!resolved) return Refused(kPathNotFound, std::string(dos_path), "the directory is unknown");
  const std::string path = DosPathOf(resolved->components);
  if (!resolved->complete) return Refused(kPathNotFound, path, "no such directory");
  // The root has no component to split off; back() and pop_back() below need at least one.
  if (resolved->components.empty()) return Refused(kPathNotFound, path, "it is the root directory");

  Components parent_components = resolved->components;
  const std::string name = parent_components.back();
  parent_components.pop_back();
  // Readable in a tree of the program's own, so that it can be given write permission.
  Fd parent = OpenDirectoryNoFollow(HostPathOf(parent_components), on_mount.has_value());
  if (!parent.Valid()) {
    if (errno == ELOOP) return Refused(kPathFileAccess, path, "the path crosses a symbolic link");
    const int error = errno;
    return Refused(kPathNotFound, path, Cause(error), error);
  }
  // The target is examined as itself, so a link to a directory is refused as a link. The device
  // and inode read here also serve the current directory check below.
  struct stat target {};
  if (fstatat(parent.Get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
    return Refused(kPathNotFound, path, "no such directory");
  }
  if (S_ISLNK(target.st_mode))
    return Refused(kPathNotFound, path, "it is a symbolic link, not a directory");
  if (!S_ISDIR(target.st_mode)) return Refused(kPathNotFound, path, "it is not a directory");
  // Both are needed: the parent may lie on another mount, or the parent may be right and something
  // be mounted on the directory itself.
  if (OffMount(parent.Get(), "", on_mount) || OffMount(parent.Get(), name.c_str(), on_mount)) {
    return MountPoint(path);
  }
  if (on_mount) GiveOwnerWrite(parent.Get());
  struct stat current {};
  // Linux would let an empty current directory be removed. Device and inode are compared because
  // the same directory can be reached by differently written paths.
  if (stat(".", &current) == 0 && current.st_dev == target.st_dev &&
      current.st_ino == target.st_ino) {
    return Refused(kPathNotFound, path, "it is the current directory");
  }
  if (unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR) != 0) {
    const int error = errno;
    // Systems may report a directory that still has entries with either of these errors.
    if (error == ENOTEMPTY || error == EEXIST) {
      return Refused(kPathFileAccess, path, "the directory is not empty");
    }
    return Refused(IsRefusal(error) ? kPathFileAccess : kPathNotFound, path, Cause(error), error);
  }
  return {};
}

}  // namespace ruk::host::dosview

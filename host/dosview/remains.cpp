#include "host/dosview/remains.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/directory_names.h"
#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"
#include "host/mount_id.h"

namespace ruk::host::dosview {
namespace {

// Far deeper than any extracted name may go; a descriptor is held for each level.
constexpr int kMaxDepth = 256;

std::string Cause(int errno_value) {
  std::string cause = std::strerror(errno_value);
  if (!cause.empty() && cause[0] >= 'A' && cause[0] <= 'Z')
    cause[0] = static_cast<char>(cause[0] - 'A' + 'a');
  return cause;
}

Identity IdentityOfStat(const struct stat& info) {
  return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                  static_cast<std::uint32_t>(info.st_mode & S_IFMT)};
}

// Empties the open directory `fd` on mount `mount`; a directory of another mount (another
// filesystem or a bind mount) is left as it is. The first failure's words are kept in
// `failure` and the rest is still removed as far as it can be.
void Empty(int fd, std::uint64_t mount, int depth, std::string& failure) {
  const auto note = [&failure](const std::string& why) {
    if (failure.empty()) failure = why;
  };
  if (depth >= kMaxDepth) return note("it is nested too deeply");
  // The tree is this run's own: a directory extracted without write permission is given it.
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
  }
  const auto names = base::NamesIn(fd);
  if (!names) return note(Cause(errno));
  for (const std::string& name : *names) {
    if (unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR) {
      note(Cause(errno));
      continue;
    }
    const Fd child(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!child.Valid()) {
      note(Cause(errno));
      continue;
    }
    const auto its = MountIdAt(child.Get());
    if (!its) {
      note(Cause(errno));
      continue;
    }
    if (*its != mount) {
      note("a directory in it is a mount point, left as it is");
      continue;
    }
    Empty(child.Get(), mount, depth + 1, failure);
    if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) note(Cause(errno));
  }
}

}  // namespace

std::optional<std::string> RemoveTree(std::string_view dos_path, const Identity& made) {
  const auto resolved = Resolve(dos_path);
  if (!resolved || !resolved->complete || resolved->components.empty()) {
    return "it cannot be found";
  }
  Components parent = resolved->components;
  const std::string name = parent.back();
  parent.pop_back();
  const Fd parent_fd = OpenDirectoryNoFollow(HostPathOf(parent), true);
  if (!parent_fd.Valid()) return Cause(errno);
  const Fd top(
      openat(parent_fd.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!top.Valid() || fstat(top.Get(), &info) != 0 || IdentityOfStat(info) != made) {
    return "it is no longer the directory this run made";
  }
  const auto mount = MountIdAt(parent_fd.Get());
  if (!mount) return Cause(errno);
  if (MountIdAt(top.Get()) != mount) return "it is a mount point, left as it is";
  std::string failure;
  Empty(top.Get(), *mount, 0, failure);
  if (!failure.empty()) return failure;
  if (unlinkat(parent_fd.Get(), name.c_str(), AT_REMOVEDIR) != 0) return Cause(errno);
  return std::nullopt;
}

}  // namespace ruk::host::dosview

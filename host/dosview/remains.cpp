#include "host/dosview/remains.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/directory_names.h"
#include "host/dosview/no_follow.h"
#include "host/dosview/paths.h"
#include "host/mount_id.h"

namespace ruk::host::dosview {
namespace {

// Far deeper than any extracted name may go; a descriptor is held for each level.
constexpr int kMaxDepth = 256;

// The system's words for the errno, to follow a colon: lower case first.
base::Failure Cause(int errno_value) {
  base::Failure cause = base::ErrnoFailure(errno_value);
  std::string& words = cause.words;
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return cause;
}

// A refusal of the removal's own.
base::Failure Refusal(const char* words) {
  return base::Failure{0, words};
}

Identity IdentityOfStat(const struct stat& info) {
  return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                  static_cast<std::uint32_t>(info.st_mode & S_IFMT)};
}

// Empties the open directory `fd` on mount `mount`; a directory of another mount (another
// filesystem or a bind mount) is left as it is. The first failure is kept in `failure`
// (words empty until then) and the rest is still removed as far as it can be.
void Empty(int fd, std::uint64_t mount, int depth, base::Failure& failure) {
  const auto note = [&failure](base::Failure why) {
    if (failure.words.empty()) failure = std::move(why);
  };
  if (depth >= kMaxDepth) return note(Refusal("it is nested too deeply"));
  // The tree is this run's own: a directory extracted without write permission is given it.
  struct stat info {};
  if (fstat(fd, &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU) {
    fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
  }
  const auto names = base::NamesIn(fd);
  if (!names) return note(Cause(names.failure().errno_value));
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
      note(Refusal("a directory in it is a mount point, left as it is"));
      continue;
    }
    Empty(child.Get(), mount, depth + 1, failure);
    if (unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) note(Cause(errno));
  }
}

}  // namespace

base::Result<void> RemoveTree(std::string_view dos_path, const Identity& made) {
  const auto resolved = Resolve(dos_path);
  if (!resolved || !resolved->complete || resolved->components.empty()) {
    return Refusal("it cannot be found");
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
    return Refusal("it is no longer the directory this run made");
  }
  const auto mount = MountIdAt(parent_fd.Get());
  if (!mount) return Cause(errno);
  if (MountIdAt(top.Get()) != mount) return Refusal("it is a mount point, left as it is");
  base::Failure failure;
  Empty(top.Get(), *mount, 0, failure);
  if (!failure.words.empty()) return failure;
  if (unlinkat(parent_fd.Get(), name.c_str(), AT_REMOVEDIR) != 0) return Cause(errno);
  return {};
}

}  // namespace ruk::host::dosview

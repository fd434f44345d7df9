/*
 * Starts a component-by-component walk at a descriptor for "/" and reports a path that is empty or
 * relative as ENOENT before opening anything.
 */
#include "host/dosview/no_follow.h"

#include <fcntl.h>

#include <cerrno>

#include "base/no_follow.h"
#include "host/dosview/drive.h"

namespace ruk::host::dosview {

Fd OpenDirectoryNoFollow(const std::string& host_path, bool readable) {
  if (host_path.empty() || host_path.front() != '/') {
    errno = ENOENT;
    return Fd{};
  }
  const Fd root(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) return Fd{};
  // Directories on the way are never opened for listing, even for a readable result.
  const base::NoFollowWalk walk{
      .steps = base::DirectoryUse::kPlace,
      .end = readable ? base::DirectoryUse::kList : base::DirectoryUse::kPlace};
  return base::OpenDirectoryNoFollow(root.Get(), SplitHostPath(host_path), walk);
}

}  // namespace ruk::host::dosview

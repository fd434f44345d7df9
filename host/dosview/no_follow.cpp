#include "host/dosview/no_follow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/dosview/drive.h"

namespace ruk::host::dos {

Fd OpenDirectoryNoFollow(const std::string& host_path, bool readable) {
  if (host_path.empty() || host_path.front() != '/') {
    errno = ENOENT;
    return Fd{};
  }
  const Components components = SplitHostPath(host_path);
  const int final_flags = (readable ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int walk_flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  Fd current(open("/", components.empty() ? final_flags : walk_flags));
  for (std::size_t i = 0; i < components.size() && current.Valid(); ++i) {
    const char* name = components[i].c_str();
    Fd next(openat(current.Get(), name, i + 1 == components.size() ? final_flags : walk_flags));
    if (!next.Valid() && (errno == ENOTDIR || errno == ELOOP)) {
      // Tell a link (refused) from a file on the way (not found).
      const int saved = errno;
      struct stat st {};
      const bool is_link =
          fstatat(current.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      errno = is_link ? ELOOP : saved == ELOOP ? ENOTDIR : saved;
      return Fd{};
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace ruk::host::dos

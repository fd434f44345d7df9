/*
 * Walks down a directory path with one openat per component, so that the kernel checks each step
 * for a symbolic link and not just the last one. OpenDirectoryNoFollow keeps the descriptor of the
 * directory reached so far and hands it to OpenOne as the parent of the next component. OpenOne
 * makes a missing directory if asked and settles which errno the caller sees.
 */
#include "base/no_follow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace ruk::base {
namespace {

int FlagsFor(DirectoryUse use) {
  return (use == DirectoryUse::kList ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

UniqueFd OpenOne(int parent, const char* name, int flags, bool make_missing) {
  // A second try when a directory made here, or by someone else at the same time, is there.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UniqueFd fd(openat(parent, name, flags));
    if (fd.Valid()) return fd;
    if (errno == ENOTDIR || errno == ELOOP) {
      // Tell a link (refused) from a file in the way.
      const int saved = errno;
      struct stat st {};
      const bool is_link =
          fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      // Makes errno tell the two cases apart: a link gives ELOOP whichever error the open gave,
      // and a non-link never does.
      errno = is_link ? ELOOP : saved == ELOOP ? ENOTDIR : saved;
      return {};
    }
    if (errno != ENOENT || !make_missing) return {};
    // EEXIST means another process made it first; the second attempt opens that one under the same
    // no-link flags.
    if (mkdirat(parent, name, 0777) != 0 && errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

UniqueFd OpenDirectoryNoFollow(int start, std::span<const std::string> components,
                               const NoFollowWalk& walk, std::size_t* reached) {
  if (reached != nullptr) *reached = 0;
  if (components.empty()) return OpenOne(start, ".", FlagsFor(walk.end), false);
  UniqueFd current;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const int flags = FlagsFor(i + 1 == components.size() ? walk.end : walk.steps);
    UniqueFd next = OpenOne(current.Valid() ? current.Get() : start, components[i].c_str(), flags,
                            walk.make_missing);
    if (!next.Valid()) {
      // With components a, b, c and b missing, i is 1: just a was opened.
      if (reached != nullptr) *reached = i;
      return {};
    }
    current = std::move(next);
  }
  if (reached != nullptr) *reached = components.size();
  return current;
}

}  // namespace ruk::base

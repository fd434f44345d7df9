#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/unique_fd.h"

namespace ruk::base {

// What a directory is opened for.
enum class DirectoryUse {
  kList,   // O_RDONLY: listing, changing times, syncing
  kPlace,  // O_PATH: only a place to work in, which needs no read permission
};

struct NoFollowWalk {
  DirectoryUse steps = DirectoryUse::kPlace;  // the directories on the way
  DirectoryUse end = DirectoryUse::kList;     // the one returned
  bool make_missing = false;                  // missing directories made (mode 0777, umask applied)
};

// Opens the directory `components` name below `start` (a directory descriptor or
// AT_FDCWD), one component at a time and never through a symbolic link; no components give
// `start` itself. On failure no descriptor, with errno ELOOP for a symbolic link on the way
// or at the end, ENOTDIR for something else that is no directory, else the system's error;
// `reached` (when given) is then the number of components opened before the failing one.
UniqueFd OpenDirectoryNoFollow(int start, std::span<const std::string> components,
                               const NoFollowWalk& walk, std::size_t* reached = nullptr);

}  // namespace ruk::base

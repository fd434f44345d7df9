#pragma once

#include <string>

#include "base/no_follow.h"
#include "base/result.h"
#include "base/unique_fd.h"

namespace ruk::tools::ziparchive {

// How the unarchiver reaches the directories it extracts into: each opened for reading, made
// where missing, never through a symbolic link.
inline constexpr base::NoFollowWalk kMadeWhereMissing{
    .steps = base::DirectoryUse::kList, .end = base::DirectoryUse::kList, .make_missing = true};

// Opens directory `path`, creating it and its missing parents, one component at a time and
// never through a symbolic link (a link anywhere on the way is refused). A descriptor, or the
// failure.
base::Result<base::UniqueFd> OpenTargetDirectory(const std::string& path);

}  // namespace ruk::tools::ziparchive

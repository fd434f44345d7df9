#pragma once

#include <string>

#include "base/unique_fd.h"

namespace ruk::ziparchive {

// Opens directory `path`, creating it and its missing parents, one component at a time and
// never through a symbolic link (a link anywhere on the way is refused). A descriptor, or
// none with `failure` set.
base::UniqueFd OpenTargetDirectory(const std::string& path, std::string* failure);

// Opens (creating when missing) the directory `name` in `parent` without following a link.
// -1 with errno set; ENOTDIR when something else is in the way.
int OpenOrMakeDirectory(int parent, const std::string& name);

}  // namespace ruk::ziparchive

#pragma once

#include <string_view>

#include "base/result.h"
#include "host/dosview/identity.h"

// Removing what is left of a directory tree the program made itself (the scan's work
// directory after its walk), whatever the DOS rules kept of it.
namespace ruk::host::dosview {

// Removes the directory at `dos_path` with everything below it, read-only files included,
// when it is still the directory `made` identifies. Everything is removed through
// descriptors below the directory, opened without following links: a link is removed as
// itself, and a directory mounted inside (another filesystem or a bind mount), or on the
// directory itself, is never entered. Done, or why not all of it could be removed, in words
// that follow "could not be removed: ".
base::Result<void> RemoveTree(std::string_view dos_path, const Identity& made);

}  // namespace ruk::host::dosview

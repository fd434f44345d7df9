#pragma once

#include <string>

#include "base/unique_fd.h"

// Opening host directories without ever following a symbolic link, for the operations that
// read or change a directory (searches, deletion, removal).
namespace ruk::host::dosview {

using Fd = base::UniqueFd;

// Opens the directory at an absolute host path, one component at a time from "/", refusing
// any symbolic link on the way or at the end (errno ELOOP); a missing component or a file
// on the way gives ENOENT or ENOTDIR. `readable`: open for listing, else only as a place to
// work in (O_PATH, which needs no read permission).
Fd OpenDirectoryNoFollow(const std::string& host_path, bool readable);

}  // namespace ruk::host::dosview

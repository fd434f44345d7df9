#pragma once

#include <string>

#include "base/result.h"
#include "base/unique_fd.h"

namespace ruk::tools::ziparchive {

// Opens a file named on the command line for adding, for reading in blocking mode: only a
// regular file, never through a symbolic link in its last component (a link swapped in for
// the file must not bring another file's bytes into the archive) and never blocking on a
// FIFO. The descriptor, or the failure (its words name the file).
base::Result<base::UniqueFd> OpenAddedFile(const std::string& path);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <string>

namespace ruk::ziparchive {

// Opens a file named on the command line for adding, for reading in blocking mode: only a
// regular file, never through a symbolic link in its last component (a link swapped in for
// the file must not bring another file's bytes into the archive) and never blocking on a
// FIFO. The descriptor, or -1 with `failure` saying why.
int OpenAddedFile(const std::string& path, std::string* failure);

}  // namespace ruk::ziparchive

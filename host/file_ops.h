#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The file operations on the settings and marker files, in the current directory. Each
// returns 0 or the error number of the failure, with the Linux error mapped by one table.
namespace ruk::host::files {

// Creates the file empty, or cuts it to zero length; never through a symbolic link.
int CreateEmpty(std::string_view name);
// Reads the whole file when it is a regular file of at most `max_bytes` bytes.
int ReadAll(std::string_view name, std::size_t max_bytes, std::string& bytes);
// Replaces the file's content so that a crash or a full disk leaves either the old or the
// new file: a temporary file beside it, written, synced, closed, renamed over it.
int Replace(std::string_view name, std::string_view bytes);

// The error number for a Linux errno. `removal`: EEXIST/ENOTEMPTY count as refusals.
// `on_directory`: ENOENT/ENOTDIR concern a directory on the way (76), not the file (53).
int ErrorNumberFor(int errno_value, bool removal = false, bool on_directory = false);

// The cause of the last failure of the operations above in words ("Read-only file
// system", "RUK.CFG is not a regular file"), for a failure report that names it.
std::string LastFailureCause();

}  // namespace ruk::host::files

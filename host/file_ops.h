#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

// The file operations on the settings and marker files, in the current directory. Each
// returns its result or a FileFailure: why in words and the error number the system raises
// it with, the Linux error mapped by one table.
namespace ruk::host::fileops {

// A failed file operation: the errno behind it and its cause in words ("Read-only file
// system", "RUK.CFG is not a regular file"), for a failure report that names it, and the
// system's error number for it. The number is chosen here, where it is known whether a
// missing name was the file or a directory on the way.
struct FileFailure : base::Failure {
  int number = 0;
};
template <typename T = void>
using FileResult = base::Result<T, FileFailure>;

// Which file the marker file this program made is, so that no other file answering to its
// name is ever deleted in its place. The file stays open in the program until it is
// deleted, so that its inode is never reused for another file meanwhile.
struct MarkerFile {
  bool made = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Makes the empty marker file `name` and records which file it is. It is created new; an
// existing file of exactly that name is taken only when it is an empty regular file with a
// single link (left by an earlier run). Anything else answering to the name in any letter
// case (a file with content, another file's second name, a symbolic link, the user's
// "ruk.pro") is refused with 75 and left as it is: a file this program did not make is
// never cut or deleted.
FileResult<> CreateMarker(std::string_view name, MarkerFile& marker);
// The same in the directory open as `directory_descriptor` (not the current one).
FileResult<> CreateMarkerAt(int directory_descriptor, std::string_view name, MarkerFile& marker);
// Deletes the marker file `marker`, found under `name` in any letter case. When no entry of
// that name is that file (it is gone, or another file now holds the name) nothing is
// deleted and the failure is 53; a read-only one is refused with 75.
FileResult<> DeleteMarker(std::string_view name, const MarkerFile& marker);
FileResult<> DeleteMarkerAt(int directory_descriptor, std::string_view name,
                            const MarkerFile& marker);
// Done when the entry `name` of the current directory, a link taken as itself, is the
// marker file `marker`; else 53 when nothing has that name and 75 when another file holds
// it. A program handed `name` then reads the file this program made.
FileResult<> CheckMarker(std::string_view name, const MarkerFile& marker);
// The whole file when it is a regular file of at most `max_bytes` bytes.
FileResult<std::string> ReadAll(std::string_view name, std::size_t max_bytes);
// Replaces the file's content so that a crash or a full disk leaves either the old or the
// new file: a temporary file beside it, written, synced, closed, renamed over it.
FileResult<> Replace(std::string_view name, std::string_view bytes);

// The error number for a Linux errno. `removal`: EEXIST/ENOTEMPTY count as refusals.
// `on_directory`: ENOENT/ENOTDIR concern a directory on the way (76), not the file (53).
int ErrorNumberFor(int errno_value, bool removal = false, bool on_directory = false);

}  // namespace ruk::host::fileops

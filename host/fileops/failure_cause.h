#pragma once

#include <string>

// Where the file operations keep the words for their last failure.
namespace ruk::host::fileops {

// Records strerror(errno_value) and returns the error number for it.
int FailWithErrno(int errno_value, bool removal = false, bool on_directory = false);
// Records `cause` and returns `number`.
int FailWith(int number, std::string cause);

}  // namespace ruk::host::fileops

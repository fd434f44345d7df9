#pragma once

#include <string>

#include "host/file_ops.h"

// The failures the file operations return.
namespace ruk::host::fileops {

// strerror(errno_value) and the error number for it.
FileFailure FailWithErrno(int errno_value, bool removal = false, bool on_directory = false);
// A refusal of the operations' own: `cause` and `number`, no errno behind it.
FileFailure FailWith(int number, std::string cause);

}  // namespace ruk::host::fileops

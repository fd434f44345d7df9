/*
 * Builds the failures that file operations return, either from an errno or from a cause and number
 * chosen by the caller.
 */
#include "host/fileops/file_failure.h"

#include <utility>

namespace ruk::host::fileops {

FileFailure FailWithErrno(int errno_value, bool removal, bool on_directory) {
  FileFailure failure;
  // Assigns only the base part; the number is set separately.
  static_cast<base::Failure&>(failure) = base::ErrnoFailure(errno_value);
  failure.number = ErrorNumberFor(errno_value, removal, on_directory);
  return failure;
}

FileFailure FailWith(int number, std::string cause) {
  FileFailure failure;
  failure.words = std::move(cause);
  failure.number = number;
  return failure;
}

}  // namespace ruk::host::fileops

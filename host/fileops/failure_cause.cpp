/*
 * Keeps one cause string for the whole process: a failure recorded here overwrites it and nothing
 * clears it, so it is meaningful only right after an operation has failed.
 */
#include "host/fileops/failure_cause.h"

#include <cstring>
#include <utility>

#include "host/file_ops.h"

namespace ruk::host::fileops {
namespace {
std::string& Cause() {
  static std::string cause;
  return cause;
}
}  // namespace

int FailWithErrno(int errno_value, bool removal, bool on_directory) {
  Cause() = std::strerror(errno_value);
  return ErrorNumberFor(errno_value, removal, on_directory);
}

int FailWith(int number, std::string cause) {
  Cause() = std::move(cause);
  return number;
}

std::string LastFailureCause() {
  return Cause();
}

}  // namespace ruk::host::fileops

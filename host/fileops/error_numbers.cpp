/*
 * Maps a Linux errno to one of the program's error numbers in a single switch; the flags change
 * the result only for ENOENT, ENOTDIR and EEXIST.
 */
#include <cerrno>

#include "errors/errors.h"
#include "host/file_ops.h"

namespace ruk::host::fileops {

int ErrorNumberFor(int errno_value, bool removal, bool on_directory) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
      return on_directory ? errors::kPathNotFound : errors::kFileNotFound;
    case EEXIST:
      return removal ? errors::kPathFileAccess : errors::kFileAlreadyExists;
    // ENOTEMPTY gives this number whatever `removal` says.
    case ENOTEMPTY:
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case ELOOP:
      return errors::kPathFileAccess;
    case EROFS:
      return errors::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return errors::kDiskFull;
    case EIO:
      return errors::kDeviceIoError;
    case EMFILE:
    case ENFILE:
      return errors::kTooManyFiles;
    case ENAMETOOLONG:
      return errors::kBadFileName;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return errors::kDeviceUnavailable;
    // Zero ends here too, so the function is meant to be called only after a failure.
    default:
      return errors::kPathFileAccess;
  }
}

}  // namespace ruk::host::fileops

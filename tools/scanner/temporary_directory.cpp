#include "tools/scanner/temporary_directory.h"

#include <errno.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "tools/scanner/limits.h"
#include "tools/scanner/scan_pool.h"

namespace ruk::tools::scanner {
namespace {

constexpr const char* kFallback = "/tmp";

// Whether `path` can hold temporary files, or why not.
base::Result<void> UsableDirectory(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return base::ErrnoFailure(errno);
  if (!S_ISDIR(info.st_mode)) return base::Failure{ENOTDIR, "not a directory"};
  if (access(path, W_OK | X_OK) != 0) return base::ErrnoFailure(errno);
  return {};
}

// libclamav makes and removes a directory of its own for every file it scans, most of them
// left empty: on a disk that is a journal entry and a freed block (a discard, on some
// mounts) per file, serialised on the parent directory and often longer than scanning a
// small file takes; in memory a few microseconds. The room asked for keeps what the engine
// unpacks from filling it.
bool IsRoomyMemoryFilesystem(const char* path) {
  struct statfs filesystem {};
  if (statfs(path, &filesystem) != 0 || filesystem.f_type != TMPFS_MAGIC) return false;
  // Shared with every user: only a sticky one, where no one removes another's directory.
  struct stat info {};
  if (stat(path, &info) != 0 || (info.st_mode & S_ISVTX) == 0) return false;
  const unsigned long long room = static_cast<unsigned long long>(filesystem.f_bavail) *
                                  static_cast<unsigned long long>(filesystem.f_bsize);
  return room / service::ScanPool::Cores() >= limits::kMaxScanBytes && UsableDirectory(path);
}

}  // namespace

base::Result<std::string> ChooseTemporaryDirectory(const char* named, std::string& warning,
                                                   const char* memory) {
  if (named != nullptr && *named != '\0') {
    const base::Result<void> usable = UsableDirectory(named);
    if (usable) return std::string(named);
    warning = "Warning: TMPDIR (" + std::string(named) + ") cannot be used (" +
              usable.failure().words + "): temporary files go to " + kFallback;
  } else if (memory != nullptr && IsRoomyMemoryFilesystem(memory)) {
    return std::string(memory);
  }
  if (const base::Result<void> usable = UsableDirectory(kFallback); !usable) {
    return base::Failure{usable.failure().errno_value,
                         std::string("no temporary directory can be used (") + kFallback + ": " +
                             usable.failure().words + ")"};
  }
  return std::string(kFallback);
}

}  // namespace ruk::tools::scanner

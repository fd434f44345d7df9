#include "tools/scanner/temporary_directory.h"

#include <errno.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>

#include "tools/scanner/limits.h"
#include "tools/scanner/scan_pool.h"

namespace ruk::tools::scanner {
namespace {

constexpr const char* kFallback = "/tmp";

// Why `path` cannot hold temporary files; empty when it can.
std::string UnusableDirectory(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "not a directory";
  if (access(path, W_OK | X_OK) != 0) return std::strerror(errno);
  return "";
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
  return room / service::ScanPool::Cores() >= limits::kMaxScanBytes &&
         UnusableDirectory(path).empty();
}

}  // namespace

TemporaryChoice ChooseTemporaryDirectory(const char* named, const char* memory) {
  TemporaryChoice choice;
  if (named != nullptr && *named != '\0') {
    const std::string why = UnusableDirectory(named);
    if (why.empty()) {
      choice.directory = named;
      return choice;
    }
    choice.warning = "Warning: TMPDIR (" + std::string(named) + ") cannot be used (" + why +
                     "): temporary files go to " + kFallback;
  } else if (memory != nullptr && IsRoomyMemoryFilesystem(memory)) {
    choice.directory = memory;
    return choice;
  }
  if (const std::string why = UnusableDirectory(kFallback); !why.empty()) {
    choice.error =
        std::string("no temporary directory can be used (") + kFallback + ": " + why + ")";
    return choice;
  }
  choice.directory = kFallback;
  return choice;
}

}  // namespace ruk::tools::scanner

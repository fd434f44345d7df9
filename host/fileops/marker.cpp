#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/directory_names.h"
#include "base/unique_fd.h"
#include "errors/errors.h"
#include "host/file_ops.h"
#include "host/fileops/file_failure.h"

namespace ruk::host::fileops {
namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (base::AsciiUpper(a[i]) != base::AsciiUpper(b[i])) return false;
  }
  return true;
}

// The entries of the directory answering to `name` in any letter case. A directory that
// cannot be listed gives only `name` itself: nothing else can be found in it by name.
std::vector<std::string> EntriesAnsweringTo(int directory, std::string_view name) {
  std::vector<std::string> found;
  const base::Result<std::vector<std::string>> listed = base::NamesIn(directory);
  if (!listed) {
    found.emplace_back(name);
    return found;
  }
  for (const std::string& entry : *listed) {
    if (SameNameAnyCase(entry, name)) found.push_back(entry);
  }
  return found;
}

// Descriptors kept open on the markers made, one each: while one is open its inode cannot
// be freed and given to another file, so device and inode name that file alone.
std::vector<std::pair<MarkerFile, int>>& Pins() {
  static std::vector<std::pair<MarkerFile, int>> pins;
  return pins;
}

bool Same(const MarkerFile& a, const MarkerFile& b) {
  return a.made && b.made && a.device == b.device && a.inode == b.inode;
}

void Unpin(const MarkerFile& marker) {
  auto& pins = Pins();
  for (auto pin = pins.begin(); pin != pins.end();) {
    if (Same(pin->first, marker)) {
      ::close(pin->second);
      pin = pins.erase(pin);
    } else {
      ++pin;
    }
  }
}

bool IsThatFile(const struct stat& status, const MarkerFile& marker) {
  return marker.made && static_cast<std::uint64_t>(status.st_dev) == marker.device &&
         static_cast<std::uint64_t>(status.st_ino) == marker.inode;
}

}  // namespace

FileResult<> CreateMarker(std::string_view name, MarkerFile& marker) {
  return CreateMarkerAt(AT_FDCWD, name, marker);
}

FileResult<> CreateMarkerAt(int directory, std::string_view name, MarkerFile& marker) {
  const std::string path(name);
  for (const std::string& entry : EntriesAnsweringTo(directory, name)) {
    if (entry != path) {
      return FailWith(errors::kPathFileAccess, entry + " already answers to the name " + path);
    }
  }
  // O_NOFOLLOW: a planted link must not be taken. O_NONBLOCK: a FIFO of that name must not
  // hang the program. No O_TRUNC: an existing file is taken only when it is empty already.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  base::UniqueFd fd(::openat(directory, path.c_str(), flags | O_CREAT | O_EXCL, 0666));
  const bool created = fd.Valid();
  if (!created && errno == EEXIST) fd = base::UniqueFd(::openat(directory, path.c_str(), flags));
  if (!fd.Valid()) return FailWithErrno(errno, false, errno == ENOENT || errno == ENOTDIR);
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return FailWithErrno(errno);
  if (!S_ISREG(status.st_mode)) {
    return FailWith(errors::kPathFileAccess, path + " is not a regular file");
  }
  // Root is not stopped by the permission bits, so the mode is looked at. A file made just
  // now is ours whatever the umask gave it.
  if (!created) {
    std::string refusal;
    if ((status.st_mode & 0222) == 0) {
      refusal = path + " is read-only";
    } else if (status.st_size != 0) {
      refusal = path + " is not empty, so RUK did not make it";
    } else if (status.st_nlink != 1) {
      refusal = path + " is another file's name as well";
    }
    if (!refusal.empty()) return FailWith(errors::kPathFileAccess, refusal);
  }
  marker = {true, static_cast<std::uint64_t>(status.st_dev),
            static_cast<std::uint64_t>(status.st_ino)};
  Unpin(marker);
  Pins().emplace_back(marker, fd.Release());
  return {};
}

FileResult<> CheckMarker(std::string_view name, const MarkerFile& marker) {
  const std::string path(name);
  struct stat status {};
  if (::fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? FailWith(errors::kFileNotFound, path + " is not there")
                           : FailWithErrno(errno);
  }
  if (!IsThatFile(status, marker)) {
    return FailWith(errors::kPathFileAccess, path + " is not the file RUK made");
  }
  return {};
}

FileResult<> DeleteMarker(std::string_view name, const MarkerFile& marker) {
  return DeleteMarkerAt(AT_FDCWD, name, marker);
}

FileResult<> DeleteMarkerAt(int directory, std::string_view name, const MarkerFile& marker) {
  const std::string path(name);
  for (const std::string& entry : EntriesAnsweringTo(directory, name)) {
    struct stat status {};
    if (::fstatat(directory, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!IsThatFile(status, marker)) continue;
    if ((status.st_mode & 0222) == 0) {
      return FailWith(errors::kPathFileAccess, entry + " is read-only");
    }
    if (::unlinkat(directory, entry.c_str(), 0) != 0) return FailWithErrno(errno, true);
    Unpin(marker);
    return {};
  }
  struct stat status {};
  const bool taken = ::fstatat(directory, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  return FailWith(errors::kFileNotFound,
                  taken ? path + " is not the file RUK made" : path + " is not there");
}

}  // namespace ruk::host::fileops

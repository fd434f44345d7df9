#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "base/write_all.h"
#include "errors/errors.h"
#include "host/file_ops.h"
#include "host/fileops/failure_cause.h"
#include "host/fileops/replace_steps.h"

namespace ruk::host::files {
namespace {

std::function<void(ReplaceStep)>& Hook() {
  static std::function<void(ReplaceStep)> hook;
  return hook;
}

void Reached(ReplaceStep step) {
  if (Hook()) Hook()(step);
}

// The directory part of `path` ("." for a plain name), where the temporary file must lie
// so that the rename stays on one filesystem.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string TempName(const std::string& path, std::mt19937_64& random) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string name = directory + "." + base + ".";
  for (int i = 0; i < 6; ++i) name += kDigits[random() % 36];
  return name;
}

// Makes the rename itself durable; a filesystem that cannot sync a directory still has
// the new file in place, so failures here are not the caller's concern.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void SetReplaceStepHook(std::function<void(ReplaceStep)> hook) {
  Hook() = std::move(hook);
}

int Replace(std::string_view name, std::string_view bytes) {
  const std::string path(name);
  // A read-only file stays as it is, as opening it for writing would refuse; a link is
  // replaced by the new file, never written through.
  mode_t mode = 0;
  bool keep_owner = false;
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return FailWithErrno(EISDIR);
    if (S_ISREG(old.st_mode)) {
      if ((old.st_mode & 0222) == 0)
        return FailWith(errors::kPathFileAccess, path + " is read-only");
      mode = old.st_mode & 07777;
      keep_owner = true;
    }
  } else if (errno != ENOENT) {
    return FailWithErrno(errno, false, errno == ENOTDIR);
  }

  std::mt19937_64 random(std::random_device{}());
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = TempName(path, random);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      return FailWithErrno(errno, false, errno == ENOENT || errno == ENOTDIR);
    }
  }
  Reached(ReplaceStep::kTempCreated);
  auto fail = [&](int number) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return number;
  };
  // Best effort: keep the old file's owner, group and permissions, so that a save by root
  // leaves another user's file readable to its owner. Where the process may not give the
  // file away, the temporary stays its own. The owner comes first: a change of owner
  // clears the set-user-ID and set-group-ID bits that the mode then restores.
  if (keep_owner && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    // Not permitted: the new file stays the saver's, as a newly made one would.
  }
  if (mode != 0) ::fchmod(fd, mode);
  if (const int error = base::WriteAll(fd, bytes); error != 0) return fail(FailWithErrno(error));
  Reached(ReplaceStep::kWritten);
  // A filesystem without sync support (EINVAL) keeps the data as well as it can anyway.
  if (::fsync(fd) != 0 && errno != EINVAL) return fail(FailWithErrno(errno));
  Reached(ReplaceStep::kSynced);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(FailWithErrno(errno));
  Reached(ReplaceStep::kClosed);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(FailWithErrno(errno));
  Reached(ReplaceStep::kRenamed);
  SyncDirectory(DirectoryOf(path));
  return 0;
}

}  // namespace ruk::host::files

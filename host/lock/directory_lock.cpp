#include "host/lock/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"
#include "host/dosview/no_follow.h"
#include "host/fileops/file_failure.h"

namespace ruk::host::lock {
namespace {

using base::UniqueFd;

// The locked directory; none while no lock is held. Closing it gives the lock up.
UniqueFd held;

// The directory of a pending move (none when there is no move), whether it is locked, and
// the marker file made in it.
struct PendingMove {
  UniqueFd descriptor;
  bool locked = false;
  std::string marker_name;
  fileops::MarkerFile marker;
};
PendingMove pending;

UniqueFd OpenDirectory(const char* path) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return UniqueFd(descriptor);
}

// Opens a directory to move into, one name at a time from "/": the path may be longer
// than a host path can be written, and it is the shell's own resolved one, so a link on the
// way means it changed since and is refused. A directory that can be entered but not read
// is opened only as a place (O_PATH) with `readable` false; none when it cannot be entered.
UniqueFd OpenMoveTarget(const std::string& host_directory, bool& readable) {
  readable = true;
  dosview::Fd descriptor = dosview::OpenDirectoryNoFollow(host_directory, true);
  if (!descriptor.Valid()) {
    if (errno != EACCES) return {};
    readable = false;
    descriptor = dosview::OpenDirectoryNoFollow(host_directory, false);
    if (!descriptor.Valid()) return {};
  }
  // Entering needs search permission on the directory itself.
  if (faccessat(descriptor.Get(), ".", X_OK, AT_EACCESS) != 0) return {};
  return descriptor;
}

bool SameDirectory(const UniqueFd& a, const UniqueFd& b) {
  struct stat first {};
  struct stat second {};
  return a.Valid() && b.Valid() && fstat(a.Get(), &first) == 0 && fstat(b.Get(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Takes the lock of an open directory without waiting.
Outcome Lock(const UniqueFd& descriptor) {
  int result;
  do {
    result = flock(descriptor.Get(), LOCK_EX | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return Outcome::kLocked;
  return errno == EWOULDBLOCK ? Outcome::kHeldElsewhere : Outcome::kUnlockable;
}

}  // namespace

Outcome LockCurrentDirectory() {
  UniqueFd descriptor = OpenDirectory(".");
  if (!descriptor.Valid()) return Outcome::kUnlockable;
  if (SameDirectory(descriptor, held)) return Outcome::kLocked;
  const Outcome outcome = Lock(descriptor);
  if (outcome != Outcome::kLocked) return outcome;
  held = std::move(descriptor);
  return Outcome::kLocked;
}

Outcome ChangeDirectory(const std::string& host_directory) {
  bool readable = false;
  UniqueFd descriptor = OpenMoveTarget(host_directory, readable);
  if (!descriptor.Valid()) return Outcome::kFailed;
  if (!readable) {
    // A directory that can be entered but not read is entered unlocked, as at start-up.
    if (fchdir(descriptor.Get()) != 0) return Outcome::kFailed;
    held.Reset();
    return Outcome::kUnlockable;
  }
  if (SameDirectory(descriptor, held))
    return fchdir(descriptor.Get()) == 0 ? Outcome::kLocked : Outcome::kFailed;
  const Outcome outcome = Lock(descriptor);
  if (outcome == Outcome::kHeldElsewhere) return outcome;
  if (fchdir(descriptor.Get()) != 0) return Outcome::kFailed;
  held.Reset();
  if (outcome == Outcome::kLocked) held = std::move(descriptor);
  return outcome;
}

Outcome LockForMove(const std::string& host_directory) {
  AbandonMove();
  bool lockable = false;
  UniqueFd descriptor = OpenMoveTarget(host_directory, lockable);
  if (!descriptor.Valid()) return Outcome::kFailed;
  if (SameDirectory(descriptor, UniqueFd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC))))
    return Outcome::kAlreadyHere;
  if (lockable) {
    const Outcome outcome = Lock(descriptor);
    if (outcome == Outcome::kHeldElsewhere) return outcome;
    lockable = outcome == Outcome::kLocked;
  }
  pending.descriptor = std::move(descriptor);
  pending.locked = lockable;
  return lockable ? Outcome::kLocked : Outcome::kUnlockable;
}

fileops::FileResult<> CreateMarkerInMove(std::string_view name, fileops::MarkerFile& marker) {
  if (!pending.descriptor.Valid()) return fileops::FailWithErrno(EBADF);
  fileops::FileResult<> made = fileops::CreateMarkerAt(pending.descriptor.Get(), name, marker);
  if (made) {
    pending.marker_name = std::string(name);
    pending.marker = marker;
  }
  return made;
}

bool EnterMove() {
  if (!pending.descriptor.Valid() || fchdir(pending.descriptor.Get()) != 0) return false;
  held.Reset();
  if (pending.locked) held = std::move(pending.descriptor);
  pending = PendingMove{};
  return true;
}

void AbandonMove() {
  if (!pending.descriptor.Valid()) return;
  if (pending.marker.made) {
    // Given up on a way that reports nothing: a marker left behind is an earlier run's
    // empty leftover, taken by the next.
    static_cast<void>(
        fileops::DeleteMarkerAt(pending.descriptor.Get(), pending.marker_name, pending.marker));
  }
  pending = PendingMove{};  // closing gives its lock up
}

const char* Describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::kLocked:
      return "this directory is locked for this RUK";
    case Outcome::kHeldElsewhere:
      return "another RUK is already working in this directory";
    case Outcome::kUnlockable:
      return "this directory cannot be locked (it cannot be read)";
    case Outcome::kFailed:
      return "this directory cannot be entered";
    case Outcome::kAlreadyHere:
      return "this is the directory this RUK works in";
  }
  return "";
}

}  // namespace ruk::host::lock

#include "host/lock/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/dosview/no_follow.h"

namespace ruk::host::lock {
namespace {

// The descriptor of the locked directory; -1 while none is held.
int held_descriptor = -1;

// The directory of a pending move: its descriptor (-1 when none), whether it is locked,
// and the marker file made in it.
struct PendingMove {
  int descriptor = -1;
  bool locked = false;
  std::string marker_name;
  files::MarkerFile marker;
};
PendingMove pending;

int OpenDirectory(const char* path) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Opens a directory to move into, one name at a time from "/": the path may be longer
// than a host path can be written, and it is the shell's own resolved one, so a link on the
// way means it changed since and is refused. A directory that can be entered but not read
// is opened only as a place (O_PATH) with `readable` false; -1 when it cannot be entered.
int OpenMoveTarget(const std::string& host_directory, bool& readable) {
  readable = true;
  dos::Fd descriptor = dos::OpenDirectoryNoFollow(host_directory, true);
  if (!descriptor.Valid()) {
    if (errno != EACCES) return -1;
    readable = false;
    descriptor = dos::OpenDirectoryNoFollow(host_directory, false);
    if (!descriptor.Valid()) return -1;
  }
  // Entering needs search permission on the directory itself.
  if (faccessat(descriptor.Get(), ".", X_OK, AT_EACCESS) != 0) return -1;
  return descriptor.Release();
}

bool SameDirectory(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Takes the lock of an open directory without waiting.
Outcome Lock(int descriptor) {
  int result;
  do {
    result = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  if (result == 0) return Outcome::kLocked;
  return errno == EWOULDBLOCK ? Outcome::kHeldElsewhere : Outcome::kUnlockable;
}

void Release() {
  if (held_descriptor >= 0) close(held_descriptor);  // closing gives the lock up
  held_descriptor = -1;
}

}  // namespace

Outcome LockCurrentDirectory() {
  const int descriptor = OpenDirectory(".");
  if (descriptor < 0) return Outcome::kUnlockable;
  if (held_descriptor >= 0 && SameDirectory(descriptor, held_descriptor)) {
    close(descriptor);
    return Outcome::kLocked;
  }
  const Outcome outcome = Lock(descriptor);
  if (outcome != Outcome::kLocked) {
    close(descriptor);
    return outcome;
  }
  Release();
  held_descriptor = descriptor;
  return Outcome::kLocked;
}

Outcome ChangeDirectory(const std::string& host_directory) {
  bool readable = false;
  const int descriptor = OpenMoveTarget(host_directory, readable);
  if (descriptor < 0) return Outcome::kFailed;
  if (!readable) {
    // A directory that can be entered but not read is entered unlocked, as at start-up.
    const bool moved = fchdir(descriptor) == 0;
    close(descriptor);
    if (!moved) return Outcome::kFailed;
    Release();
    return Outcome::kUnlockable;
  }
  if (held_descriptor >= 0 && SameDirectory(descriptor, held_descriptor)) {
    const bool moved = fchdir(descriptor) == 0;
    close(descriptor);
    return moved ? Outcome::kLocked : Outcome::kFailed;
  }
  Outcome outcome = Lock(descriptor);
  if (outcome == Outcome::kHeldElsewhere) {
    close(descriptor);
    return outcome;
  }
  if (fchdir(descriptor) != 0) {
    close(descriptor);
    return Outcome::kFailed;
  }
  Release();
  if (outcome == Outcome::kLocked) {
    held_descriptor = descriptor;
  } else {
    close(descriptor);
  }
  return outcome;
}

Outcome LockForMove(const std::string& host_directory) {
  AbandonMove();
  bool lockable = false;
  const int descriptor = OpenMoveTarget(host_directory, lockable);
  if (descriptor < 0) return Outcome::kFailed;
  const int here = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const bool same = here >= 0 && SameDirectory(descriptor, here);
  if (here >= 0) close(here);
  if (same) {
    close(descriptor);
    return Outcome::kAlreadyHere;
  }
  if (lockable) {
    const Outcome outcome = Lock(descriptor);
    if (outcome == Outcome::kHeldElsewhere) {
      close(descriptor);
      return outcome;
    }
    lockable = outcome == Outcome::kLocked;
  }
  pending.descriptor = descriptor;
  pending.locked = lockable;
  return lockable ? Outcome::kLocked : Outcome::kUnlockable;
}

int CreateMarkerInMove(std::string_view name, files::MarkerFile& marker) {
  if (pending.descriptor < 0) return files::ErrorNumberFor(EBADF);
  const int error = files::CreateMarkerAt(pending.descriptor, name, marker);
  if (error == 0) {
    pending.marker_name = std::string(name);
    pending.marker = marker;
  }
  return error;
}

bool EnterMove() {
  if (pending.descriptor < 0 || fchdir(pending.descriptor) != 0) return false;
  Release();
  if (pending.locked) {
    held_descriptor = pending.descriptor;
  } else {
    close(pending.descriptor);
  }
  pending = PendingMove{};
  return true;
}

void AbandonMove() {
  if (pending.descriptor < 0) return;
  if (pending.marker.made) {
    files::DeleteMarkerAt(pending.descriptor, pending.marker_name, pending.marker);
  }
  close(pending.descriptor);  // closing gives its lock up
  pending = PendingMove{};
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

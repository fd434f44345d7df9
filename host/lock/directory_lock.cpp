#include "host/lock/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ruk::host::lock {
namespace {

// The descriptor of the locked directory; -1 while none is held.
int held_descriptor = -1;

int OpenDirectory(const char* path) {
  int descriptor;
  do {
    descriptor = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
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
  const int descriptor = OpenDirectory(host_directory.c_str());
  if (descriptor < 0) {
    // A directory that can be entered but not read is entered unlocked, as at start-up.
    if (errno != EACCES || chdir(host_directory.c_str()) != 0) return Outcome::kFailed;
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
  }
  return "";
}

}  // namespace ruk::host::lock

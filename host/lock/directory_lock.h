#pragma once

#include <string>
#include <string_view>

#include "host/file_ops.h"

// One RUK per directory. A second instance in the same directory would delete the first
// one's marker file and work directory, so each instance holds an exclusive lock on the
// directory it works in: a flock on a descriptor of the directory itself, which no file
// operation of the program can remove. The lock lives as long as the process (or until
// the program moves to another directory); its descriptor is close-on-exec, so no child
// program holds it.
namespace ruk::host::lock {

enum class Outcome {
  kLocked,         // this process now holds the directory's lock
  kHeldElsewhere,  // another process holds it; nothing changed
  kUnlockable,     // the directory cannot be opened for locking (no read permission)
  kFailed,         // the directory cannot be entered; nothing changed
  kAlreadyHere,    // it is the directory the process is in; nothing changed
};

// Takes the lock of the current directory. kUnlockable leaves the process unlocked: a
// directory that cannot be read cannot be worked in by another instance either.
Outcome LockCurrentDirectory();

// Moves the process to `host_directory`, taking its lock first and giving up the old one
// afterwards. On kHeldElsewhere and kFailed the process stays where it was, still holding
// its lock. Moving to the directory already held keeps its lock.
Outcome ChangeDirectory(const std::string& host_directory);

// A move in steps, so that the program leaves its directory only when the new one is
// really its own: LockForMove opens and locks the new directory without entering it,
// CreateMarkerInMove makes the marker file there, EnterMove goes in and gives up the old
// lock. AbandonMove gives the new directory up again, deleting a marker made there; the
// process stays where it was. One move is pending at a time; a new LockForMove abandons
// the last. LockForMove gives kLocked, kUnlockable (a directory that can be entered but
// not read: no lock), kHeldElsewhere, kFailed or kAlreadyHere; only after the first two is
// a move pending.
Outcome LockForMove(const std::string& host_directory);
fileops::FileResult<> CreateMarkerInMove(std::string_view name, fileops::MarkerFile& marker);
bool EnterMove();
void AbandonMove();

// The text of an outcome for messages ("another RUK is already working in this
// directory", ...).
const char* Describe(Outcome outcome);

}  // namespace ruk::host::lock

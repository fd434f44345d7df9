/*
 * Builds a new file beside its target and renames it into place. Create leaves an open descriptor
 * and, unless the file is unnamed, a temporary name; the writer then fills the file, and Commit
 * sets attributes, syncs, names it if needed, closes and renames. An empty temp_name_ tells the
 * later steps that there is no directory entry to remove.
 */
#include "base/replacement_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace ruk::base {
namespace {

constexpr int kNameAttempts = 16;

}  // namespace

std::string TemporaryNameFor(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Without system randomness, the counter makes names differ even within one second; a name
    // already taken is retried by the callers.
    static unsigned counter = 0;
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)) ^
                      (++counter * 2654435761U);
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (i % 4 * 8));
  }
  std::string temp = "." + name + ".";
  for (const unsigned char byte : random) temp += kDigits[byte % 36];
  return temp + ".tmp";
}

mode_t NewFileMode() {
  // umask gives the old mask only by setting a new one, so it is put back at once. A mask of 022
  // gives mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int ReplacementFile::Create(int directory, const std::string& name, ReplacementWays ways) {
  Rollback();
  directory_ = directory;
  name_ = name;
  ways_ = ways;
  if (ways_.unnamed) {
    // Any failure here falls through to the named temporary below.
    fd_ = UniqueFd(openat(directory_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd_.Valid()) {
      Reached(ReplacementStep::kCreated);
      return 0;
    }
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temp_name_ = TemporaryNameFor(name_);
    fd_ = UniqueFd(openat(directory_, temp_name_.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd_.Valid()) {
      Reached(ReplacementStep::kCreated);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int error_number = errno;
  temp_name_.clear();
  return error_number;
}

int ReplacementFile::Truncate(std::uint64_t size) {
  // The file offset does not move, so a writer using write must seek back itself.
  return ftruncate(fd_.Get(), static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int ReplacementFile::Name() {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd_.Get());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temp_name_ = TemporaryNameFor(name_);
    int linked = -1;
    // Preset so that the second linkat is tried even when the /proc way is switched off.
    errno = ENOENT;
    if (ways_.link_through_proc)
      linked =
          linkat(AT_FDCWD, proc_path.c_str(), directory_, temp_name_.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT)  // no /proc
      linked = linkat(fd_.Get(), "", directory_, temp_name_.c_str(), AT_EMPTY_PATH);
    if (linked == 0) return 0;
    if (errno != EEXIST) break;
  }
  const int error_number = errno;
  temp_name_.clear();
  return error_number;
}

int ReplacementFile::Commit(const ReplacementAttributes& attributes, Stage* stage) {
  const auto fail = [this, stage](Stage where, int error_number) {
    *stage = where;
    // The error number was passed in by value, so the cleanup cannot change it.
    Rollback();
    return error_number;
  };
  *stage = Stage::kNone;
  // Owner first: a change of owner clears the set-id bits that the mode then restores.
  if (attributes.owner && fchown(fd_.Get(), attributes.owner->first, attributes.owner->second) != 0)
    (void)!fchown(fd_.Get(), static_cast<uid_t>(-1), attributes.owner->second);
  if (fchmod(fd_.Get(), attributes.mode & 07777) != 0) {
    const int error_number = errno;
    struct stat made {};
    // Where the filesystem reports the new file as 0600, a wanted 0600 passes and 0644 fails.
    if (fstat(fd_.Get(), &made) != 0 || (made.st_mode & 07777) != (attributes.mode & 07777))
      return fail(Stage::kMode, error_number);
  }
  if (fsync(fd_.Get()) != 0 && errno != EINVAL) return fail(Stage::kSync, errno);
  Reached(ReplacementStep::kSynced);
  // An unnamed file gets its name only after the sync, so that no name leads to unfinished data.
  if (temp_name_.empty()) {
    if (const int error_number = Name(); error_number != 0) return fail(Stage::kName, error_number);
  }
  // Closing may tell of a write that failed late (on a network filesystem).
  const int closed = close(fd_.Release());
  // The descriptor was released before closing, so Rollback cannot close its number a second time.
  if (closed != 0) return fail(Stage::kClose, errno);
  Reached(ReplacementStep::kClosed);
  if (renameat(directory_, temp_name_.c_str(), directory_, name_.c_str()) != 0)
    return fail(Stage::kRename, errno);
  // The temporary name is gone after the rename; clearing it keeps the destructor from unlinking
  // it.
  temp_name_.clear();
  Reached(ReplacementStep::kRenamed);
  // The rename is done; a directory that cannot be synced still holds the new file.
  const UniqueFd synced(openat(directory_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.Valid()) (void)fsync(synced.Get());
  return 0;
}

void ReplacementFile::Rollback() {
  // Closing is enough to discard an unnamed file; a named one must also be unlinked. Running this
  // again does nothing.
  fd_.Reset();
  if (!temp_name_.empty()) unlinkat(directory_, temp_name_.c_str(), 0);
  temp_name_.clear();
}

}  // namespace ruk::base

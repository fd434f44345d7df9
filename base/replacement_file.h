#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "base/unique_fd.h"

namespace ruk::base {

// How a replacement file is made. Both are on where the system offers them; tests switch
// them off to reach the fallbacks.
struct ReplacementWays {
  // Made without a name (O_TMPFILE) and named only when complete, so that a process killed
  // before leaves nothing behind; else a named temporary from the start.
  bool unnamed = true;
  // An unnamed file named through /proc/self/fd; else through its descriptor (AT_EMPTY_PATH).
  bool link_through_proc = true;
};

// The moments of a replacement, in order, for tests that stop one half-way: the new file
// made, its bytes all written (as its writer tells), then the commit's own three.
enum class ReplacementStep { kCreated, kWritten, kSynced, kClosed, kRenamed };

// What the new file must carry: the replaced file's mode (and its owner and group where
// the process may give them), or a new file's.
struct ReplacementAttributes {
  mode_t mode = 0;
  std::optional<std::pair<uid_t, gid_t>> owner;
};

// A new file beside the one it replaces, put in place whole or not at all. The one policy:
// the file is private (0600) until it is given its attributes at the commit; the owner is
// kept where allowed; the mode must come out as asked (a filesystem that cannot change
// modes passes only when the file already has that mode); the data is synced (a filesystem
// that cannot sync, EINVAL, passes: nothing more can be done there); the file is renamed
// over the target, and the directory synced as far as it can be. On any failure the target
// is untouched and the new file removed.
class ReplacementFile {
 public:
  // Where a commit failed.
  enum class Stage { kNone, kMode, kSync, kName, kClose, kRename };

  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { Rollback(); }

  // Makes the new file in directory `directory` (borrowed; it must outlive this) to
  // replace `name` there. 0, or the error number.
  int Create(int directory, const std::string& name, ReplacementWays ways = {});
  bool active() const { return fd_.Valid(); }
  // The new file, open for reading and writing.
  int fd() const { return fd_.Get(); }
  // Empties the new file, for writing it again from the start.
  int Truncate(std::uint64_t size);

  // Puts the new file in place. 0, or the error number with `stage` telling where.
  int Commit(const ReplacementAttributes& attributes, Stage* stage);
  // Removes the new file; the target stays as it is.
  void Rollback();

  // Called at each step from now on; set before Create to see every one.
  void set_step_hook(std::function<void(ReplacementStep)> hook) { hook_ = std::move(hook); }
  // The writer's word that every byte of the new file is written.
  void Written() const { Reached(ReplacementStep::kWritten); }

 private:
  int Name();
  void Reached(ReplacementStep step) const {
    if (hook_) hook_(step);
  }

  int directory_ = -1;
  std::string name_;
  std::string temp_name_;
  ReplacementWays ways_;
  UniqueFd fd_;
  std::function<void(ReplacementStep)> hook_;
};

// A temporary name beside `name`: hidden, random, ending in ".tmp".
std::string TemporaryNameFor(const std::string& name);

// The mode a new file gets under the process's umask.
mode_t NewFileMode();

}  // namespace ruk::base

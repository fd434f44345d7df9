#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/dosview/identity.h"

namespace ruk::process {

// The scan pass's work directory, owned by the pass from its start to every way out of it.
// Each archive is extracted into it only while nothing is there, walked, and what the walk
// leaves of it removed. Only what this run made is ever removed: a directory that was there
// before is never touched (a link put there is an entry of its own, never the directory it
// points to). While an archive's tree may be there, a signal that ends the program removes
// it, and so does an error that ends the pass.
class WorkDirectory {
 public:
  // What is at the work directory's place before an extraction.
  enum class Occupant { kNothing, kThisRunsRemains, kNotThisRuns };

  // `suffix` below `path`; at the root of a drive (C:\) with a single backslash.
  WorkDirectory(const std::string& path, std::string_view suffix);
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  // Its DOS path, and its name as the log says it.
  const std::string& Path() const { return path_; }
  const std::string& Name() const { return name_; }

  Occupant Look() const;
  // An archive is about to be extracted into it: from now until RemoveRemains a way out
  // removes it.
  void Extracting();
  // The extraction has ended: what is there now is this run's.
  void Extracted();
  // After the walk: what it left of this run's tree removed; why not, in words, when some
  // of it stays (and is never extracted into). Nothing is removed on a way out afterwards.
  std::optional<std::string> RemoveRemains();

 private:
  std::string path_;
  std::string name_;
  // The tree this run's last extraction made, while it is there.
  std::optional<host::dosview::Identity> made_here_;
  bool extracting_ = false;  // between Extracting and RemoveRemains
};

}  // namespace ruk::process

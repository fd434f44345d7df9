#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "host/file_ops.h"
#include "process/pass_watcher.h"
#include "screen/command_lines.h"
#include "screen/console.h"

namespace ruk::process {

// The table rows (1-based) of the archives a step failed for: a program that ended with a
// failure status or could not be run, or an archive that could not be scanned. An archive
// counts once however many of its steps failed.
using FailedArchives = std::set<int>;
// The table rows of the archives in which SCAN found something.
using InfectedArchives = std::set<int>;

// What SCAN's runs over one extracted tree came to.
struct TreeOutcome {
  bool not_fully_scanned = false;  // a directory not, or not fully, scanned
  bool found = false;              // SCAN found something in a directory
};

// Each pass draws on `console` and runs its programs through `commands`; it shows its steps
// to `watcher` too, and leaves its waits to it.

// The authenticity and comment pass over rows 1 to count, drawn into the main screen's
// current-file panel: each archive stamped with `marker_file`, then its comment set from
// CommentFile (AddComment "Yes") or cleared. A step that failed shows "Failed   ". An
// archive is stamped only while `marker_file` is still `marker`, the file made at start-up;
// otherwise its stamp fails and the status line says why.
void StampAndComment(screen::Console& console, screen::CommandLines& commands,
                     const config::Settings& settings, const dirsvc::ZipTable& table,
                     std::int16_t count, std::string_view marker_file,
                     const host::fileops::MarkerFile& marker, FailedArchives& failed,
                     PassWatcher& watcher = OnScreen());

// The virus-scan pass on a log screen of its own: each archive extracted into the work
// directory (`path` and `work_directory_suffix`), scanned and removed by ScanTree; ends
// after a key at its closing prompt. What the walk leaves of the work directory is removed
// after it, so that every archive is extracted into an empty one. A work directory that was
// there before the pass, or whose remains could not be removed, is never extracted into:
// each archive's block says so and the archive fails. An error that ends the pass removes
// the tree of the archive in hand as a signal would. `service_failure`: why the pass's
// scanning service could not be started, said once before the first archive (SCAN then
// loads its signatures itself); empty when it runs or none is used.
void ScanArchives(screen::Console& console, screen::CommandLines& commands,
                  const config::Settings& settings, const std::string& path,
                  const dirsvc::ZipTable& table, std::int16_t count,
                  std::string_view work_directory_suffix, FailedArchives& failed,
                  InfectedArchives& infected, std::string_view service_failure = {},
                  PassWatcher& watcher = OnScreen());

// Scans every directory below and at `search_path` (first call: the work directory, no
// wildcard) depth first, children before parents, deleting each directory's files and the
// directory after its scan. Each SCAN is told `archive` and the directory's DOS path; a
// directory it could not fully scan is said on a line of its own. Failures are raised and
// the walk goes on with its next step.
void ScanTree(screen::Console& console, screen::CommandLines& commands,
              const config::Settings& settings, const std::string& search_path,
              std::string_view archive, TreeOutcome& outcome, PassWatcher& watcher = OnScreen());

}  // namespace ruk::process

#include <optional>
#include <utility>

#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "host/dosview/entry_info.h"
#include "host/dosview/mount_of.h"
#include "host/scan_context.h"
#include "process/archive_name.h"
#include "process/notice.h"
#include "process/passes.h"

namespace ruk::process {

namespace {

// The report file in the current directory; at the root of a drive with one backslash.
std::string ReportPath() {
  std::string directory = dirsvc::CurrentDirectory(dirsvc::CurrentDrive());
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory + "VIRUS.RPT";
}

std::string ScanLine(const config::Settings& settings, const std::string& directory) {
  std::string line = "SCAN " + directory + " /NOPAUSE";
  if (settings.ScanAllFiles.IsYes()) line += " /A ";
  if (settings.NoMemoryCheck.IsYes()) line += " /NOMEM ";
  if (settings.NoReport.IsExactlyNo()) line += " /REPORT " + ReportPath();
  return line;
}

// SCAN on one directory, told which archive and DOS directory it scans for this line only;
// its exit status kept in `outcome`, and said in a line when it was not a full scan.
void ScanDirectory(screen::Console& console, screen::CommandLines& commands,
                   const config::Settings& settings, const std::string& directory,
                   std::string_view archive, TreeOutcome& outcome, PassWatcher& watcher) {
  commands.SetCommandVariable(host::kScanArchiveVariable, archive);
  commands.SetCommandVariable(host::kScanDirectoryVariable, directory);
  struct Unset {
    screen::CommandLines& commands;
    ~Unset() {
      commands.SetCommandVariable(host::kScanArchiveVariable, "");
      commands.SetCommandVariable(host::kScanDirectoryVariable, "");
    }
  } unset{commands};
  const int status = commands.RunCommand(ScanLine(settings, directory));
  if (status == host::kScanNothingFound) return;
  if (status == host::kScanFound || status == host::kScanFoundAndIncomplete) {
    outcome.found = true;
    if (status == host::kScanFound) return;
  }
  outcome.not_fully_scanned = true;
  const std::string where = directory + " of " + std::string(archive);
  if (status < 0) {
    Notice(console, watcher, "SCAN could not be run: " + where + " not scanned");
  } else if (status >= 128) {
    Notice(console, watcher, "SCAN was ended by a signal: " + where + " not fully scanned");
  } else {
    Notice(console, watcher, "SCAN could not fully scan " + where);
  }
}

// One walk over an extracted tree: what every level shares.
struct Walk {
  screen::Console& console;
  screen::CommandLines& commands;
  const config::Settings& settings;
  std::string_view archive;
  TreeOutcome& outcome;
  PassWatcher& watcher;
  std::size_t shown_from;  // where a directory's name as the log shows it begins
  // The mount the tree was made on, its parent's: a directory on any other was mounted
  // there by someone else, and what it holds is not the extraction's to scan or delete.
  std::optional<host::dosview::MountId> mount;
};

bool OnTreeMount(const Walk& walk, const std::string& directory) {
  return walk.mount && host::dosview::MountOf(directory) == walk.mount;
}

void LeftAsItIs(Walk& walk, const std::string& directory) {
  walk.outcome.not_fully_scanned = true;
  Notice(walk.console, walk.watcher,
         directory.substr(walk.shown_from) + " is a mount point, left as it is: " +
             std::string(walk.archive) + " not fully scanned");
}

// The directory scanned, emptied and removed, each step only while it is on the tree's
// mount: it is looked at again before the scan, since something may be mounted there while
// the directories below it are walked.
void ScanAndRemove(Walk& walk, const std::string& directory) {
  if (!OnTreeMount(walk, directory)) return LeftAsItIs(walk, directory);
  ScanDirectory(walk.console, walk.commands, walk.settings, directory, walk.archive, walk.outcome,
                walk.watcher);
  if (!dirsvc::DeleteFilesOnMount(directory + "\\*.*", *walk.mount) ||
      !dirsvc::RemoveDirectoryOnMount(directory, *walk.mount)) {
    LeftAsItIs(walk, directory);
  }
}

void WalkTree(Walk& walk, const std::string& search_path);

// The entry's directory walked when it is on the tree's mount; its DOS path, or "" when it
// is left as it is.
std::string Descend(Walk& walk, const std::string& search_path, const std::string& name) {
  // The pattern is formed from the name without its filling blanks: the search takes the
  // subdirectory's own name.
  std::string child = search_path;
  while (!child.empty() && child.back() != '\\') child.pop_back();
  child += BlankFreeName(name) + "\\*.*";
  std::string directory = dirsvc::RemoveChars(child.substr(0, child.size() - 4), " ");
  if (!OnTreeMount(walk, directory)) {
    LeftAsItIs(walk, directory);
    return "";
  }
  WalkTree(walk, child);
  return directory;
}

void WalkTree(Walk& walk, const std::string& search_path) {
  dirsvc::SearchBuffer buffer(dirsvc::kSearchBufferSize, '\0');
  dirsvc::SearchStatus status = 0;
  dirsvc::DirEntry entry;
  std::string subdirectory;
  std::string last_scanned;
  dirsvc::FindFirst(search_path, buffer, status);
  while (status == 0) {
    dirsvc::DecodeEntry(buffer, entry);
    if (entry.Name.empty() || entry.Name.front() != '.') {
      if (entry.Attribute & host::dosview::kDirectory) {
        if (std::string walked = Descend(walk, search_path, entry.Name); !walked.empty()) {
          subdirectory = std::move(walked);
        }
      }
      if (!subdirectory.empty() && subdirectory != last_scanned) {
        last_scanned = subdirectory;
        ScanAndRemove(walk, subdirectory);
      }
    }
    dirsvc::FindNext(buffer, status);
  }
}

}  // namespace

void ScanTree(screen::Console& console, screen::CommandLines& commands,
              const config::Settings& settings, const std::string& search_path,
              std::string_view archive, TreeOutcome& outcome, PassWatcher& watcher) {
  const std::size_t last = search_path.rfind('\\');
  const std::size_t shown_from = last == std::string::npos ? 0 : last + 1;
  std::string parent = search_path.substr(0, shown_from);
  if (parent.size() > 3 && parent.back() == '\\') parent.pop_back();  // C:\ keeps its own
  const std::optional<host::dosview::MountId> mount = host::dosview::MountOf(parent);
  Walk walk{console, commands, settings, archive, outcome, watcher, shown_from, mount};
  WalkTree(walk, search_path);
}

}  // namespace ruk::process

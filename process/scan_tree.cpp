#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "host/dosview/entry_info.h"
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
  if (settings.ScanAllFiles == "Yes") line += " /A ";
  if (settings.NoMemoryCheck == "Yes") line += " /NOMEM ";
  if (settings.NoReport == "No") line += " /REPORT " + ReportPath();
  return line;
}

// SCAN on one directory, told which archive and DOS directory it scans for this line only;
// its exit status kept in `outcome`, and said in a line when it was not a full scan.
void ScanDirectory(screen::Console& console, const config::Settings& settings,
                   const std::string& directory, std::string_view archive, TreeOutcome& outcome,
                   PassWatcher& watcher) {
  console.SetCommandVariable(host::kScanArchiveVariable, archive);
  console.SetCommandVariable(host::kScanDirectoryVariable, directory);
  struct Unset {
    screen::Console& console;
    ~Unset() {
      console.SetCommandVariable(host::kScanArchiveVariable, "");
      console.SetCommandVariable(host::kScanDirectoryVariable, "");
    }
  } unset{console};
  const int status = console.RunCommand(ScanLine(settings, directory));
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

}  // namespace

void ScanTree(screen::Console& console, const config::Settings& settings,
              const std::string& search_path, std::string_view archive, TreeOutcome& outcome,
              PassWatcher& watcher) {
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
        // The pattern is formed from the name without its filling blanks: the search
        // takes the subdirectory's own name.
        std::string child = search_path;
        while (!child.empty() && child.back() != '\\') child.pop_back();
        child += BlankFreeName(entry.Name) + "\\*.*";
        subdirectory = dirsvc::RemoveChars(child.substr(0, child.size() - 4), " ");
        ScanTree(console, settings, child, archive, outcome, watcher);
      }
      if (!subdirectory.empty() && subdirectory != last_scanned) {
        ScanDirectory(console, settings, subdirectory, archive, outcome, watcher);
        dirsvc::DeleteFiles(subdirectory + "\\*.*");
        dirsvc::RemoveDirectory(subdirectory);
        last_scanned = subdirectory;
      }
    }
    dirsvc::FindNext(buffer, status);
  }
}

}  // namespace ruk::process

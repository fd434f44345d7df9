#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "process/archive_name.h"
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

}  // namespace

void ScanTree(screen::Console& console, const config::Settings& settings,
              const std::string& search_path) {
  dirsvc::SearchBuffer buffer(dirsvc::kSearchBufferSize, '\0');
  dirsvc::SearchStatus status = 0;
  dirsvc::DirEntry entry;
  std::string subdirectory;
  std::string last_scanned;
  dirsvc::FindFirst(search_path, buffer, status);
  while (status == 0) {
    dirsvc::DecodeEntry(buffer, entry);
    if (entry.Name.empty() || entry.Name.front() != '.') {
      if (entry.Attribute & 16) {
        // The pattern is formed from the name without its filling blanks: the search
        // takes the subdirectory's own name.
        std::string child = search_path;
        while (!child.empty() && child.back() != '\\') child.pop_back();
        child += BlankFreeName(entry.Name) + "\\*.*";
        subdirectory = dirsvc::RemoveChars(child.substr(0, child.size() - 4), " ");
        ScanTree(console, settings, child);
      }
      if (!subdirectory.empty() && subdirectory != last_scanned) {
        console.RunCommand(ScanLine(settings, subdirectory));
        dirsvc::DeleteFiles(subdirectory + "\\*.*");
        dirsvc::RemoveDirectory(subdirectory);
        last_scanned = subdirectory;
      }
    }
    dirsvc::FindNext(buffer, status);
  }
}

}  // namespace ruk::process

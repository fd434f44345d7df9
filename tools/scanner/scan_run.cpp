/*
 * Carries one scan from its command words to an exit status. RunScan lists the directory, opens
 * the signatures only when there is a file to scan, hands the entries to ScanEntries and turns the
 * counts into the status. Its output passes through one Lines object, which prints each line and
 * keeps a copy that becomes the report's section. SetupFromEnvironment prepares the other input,
 * choosing databases and daemons from environment variables and clamd's configuration.
 */
#include "tools/scanner/scan_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/escaped_exception.h"
#include "base/unique_fd.h"
#include "tools/scanner/directory_scan.h"
#include "tools/scanner/options.h"
#include "tools/scanner/report.h"
#include "tools/scanner/service_protocol.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

namespace {

constexpr const char* kClamdConfig = "/etc/clamav/clamd.conf";

using Fd = base::UniqueFd;

// The lines of one run, shown as they come and kept for the report.
class Lines {
 public:
  explicit Lines(std::ostream& out) : out_(out) {}
  void Add(const std::string& line) {
    // Held for the whole line, so that the pieces Fitted() makes of it stay together and the kept
    // copy has the same order as the output.
    std::lock_guard lock(mutex_);
    for (const std::string& fitted : Fitted(line)) {
      out_ << fitted << '\n';
      kept_ += fitted + '\n';
    }
    out_.flush();
  }
  const std::string& Kept() const { return kept_; }

 private:
  std::ostream& out_;
  std::string kept_;
  std::mutex mutex_;
};

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Infection and incompleteness are judged apart: 2 infected and 1 not scanned give
// kFoundAndNotScanned, 2 infected alone kSomethingFound. Skipped files do not change the status.
int Status(const Counts& counts) {
  const bool incomplete = counts.not_scanned > 0 || counts.error;
  if (counts.infected > 0) return incomplete ? kFoundAndNotScanned : kSomethingFound;
  return incomplete ? kNotScanned : kNothingFound;
}

// The directory as the lines name it: its DOS path and archive when RUK gave them.
std::string Place(const Options& options, const ScanSetup& setup) {
  std::string place =
      setup.dos_directory.empty() ? Escaped(options.directory) : EscapedDos(setup.dos_directory);
  if (!setup.archive.empty()) place += " of " + EscapedDos(setup.archive);
  return place;
}

}  // namespace

int RunScan(const std::vector<std::string>& words, const ScanSetup& setup, std::ostream& out) {
  Lines lines(out);
  const base::Result<Options> parsed = ParseOptions(words);
  if (!parsed) {
    lines.Add("SCAN: " + parsed.failure().words);
    lines.Add(kUsage);
    // No report is written here, since its path is among the words that were refused.
    return kNotScanned;
  }
  const Options& options = *parsed;
  const std::string shown_directory = Place(options, setup);
  Counts counts;

  const int directory_fd = open(options.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Fd directory(directory_fd);
  std::vector<Entry> entries;
  // An empty error means the directory was opened and listed. Otherwise entries stays empty, and
  // the loops below have nothing to do.
  std::string error = directory_fd < 0 ? std::strerror(errno) : "";
  if (directory_fd >= 0) {
    base::Result<std::vector<Entry>> listed = ListEntries(directory_fd);
    if (listed) {
      entries = std::move(listed).value();
    } else {
      error = listed.failure().words;
    }
  }

  base::FaultPoint("SCAN");
  // Only decides whether signatures are needed; the entries handed to ScanEntries are gathered in
  // `listed` further down.
  std::vector<const Entry*> files;
  for (const Entry& entry : entries) {
    if (S_ISREG(entry.type) && (options.all_files || IsProgramName(entry.name))) {
      files.push_back(&entry);
    }
  }

  Signatures signatures(setup.sources, [&lines](const std::string& line) { lines.Add(line); });
  bool have_signatures = false;
  // The order matters: an unreadable directory also leaves `files` empty, and must be told as an
  // error before the harmless case of having nothing to scan. Open() comes last because it may
  // contact a daemon or load a database.
  if (!error.empty()) {
    counts.error = true;
    lines.Add("NOT scanned: " + shown_directory + " -- cannot read it: " + error);
  } else if (files.empty()) {
    lines.Add("Signatures: none loaded, no file here to scan");
  } else if (const base::Result<void> opened = signatures.Open(); !opened) {
    counts.error = true;
    lines.Add("NOT scanned: " + shown_directory + " -- no signature database could be loaded (" +
              opened.failure().words + ")");
  } else {
    have_signatures = true;
  }
  if (!options.no_memory_check) lines.Add("Memory check: not done, this system has none");

  std::vector<const Entry*> listed;
  for (const Entry& entry : entries) {
    if (S_ISDIR(entry.type)) continue;  // subdirectories are scanned on their own
    if (S_ISREG(entry.type) && !options.all_files && !IsProgramName(entry.name)) continue;
    // Without /A, a regular file that is no program is left out, but an entry that is neither file
    // nor directory, such as a FIFO, is passed on whatever its name.
    listed.push_back(&entry);
  }
  // Called even when no signatures were opened; have_signatures tells it so, and the entries still
  // reach the counts printed below.
  ScanEntries(directory_fd, listed, have_signatures, signatures, setup.before_file, counts,
              [&lines](const std::string& line) { lines.Add(line); });

  lines.Add("Directory: " + shown_directory);
  lines.Add("Files scanned: " + std::to_string(counts.scanned) +
            "   Infected: " + std::to_string(counts.infected) + "   Not scanned: " +
            std::to_string(counts.not_scanned) + "   Skipped: " + std::to_string(counts.skipped));

  // The section is built from the lines kept so far, so a failure to write it can be shown only on
  // `out`. That failure still sets counts.error before Status() runs: a run that found nothing
  // then returns kNotScanned.
  if (options.report) {
    std::string section;
    for (const std::string& line : Fitted("=== SCAN " + Now() + " " + shown_directory + " ===")) {
      section += line + '\n';
    }
    // The kept lines already end in a newline; the extra one leaves a blank line before the next
    // section.
    section += lines.Kept() + '\n';
    if (const base::Result<void> written = AppendToReport(*options.report, section); !written) {
      counts.error = true;
      lines.Add("Report not written to " + Escaped(*options.report) + " -- " +
                written.failure().words);
    }
  }
  return Status(counts);
}

namespace {

// Goes two levels up from the executable's directory: /usr/lib/ruk/scan gives
// /usr/share/ruk/ruk-eicar.ndb. Empty when the link cannot be read or is not an absolute path.
// readlink() adds no NUL, hence the string built from n.
std::string OwnDatabase() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0 || buffer[0] != '/') return "";
  const std::filesystem::path exe(std::string(buffer.data(), static_cast<std::size_t>(n)));
  return (exe.parent_path() / "../../share/ruk/ruk-eicar.ndb").lexically_normal().string();
}

}  // namespace

ScanSetup SetupFromEnvironment() {
  ScanSetup setup;
  if (const char* archive = std::getenv(host::kScanArchiveVariable)) setup.archive = archive;
  if (const char* directory = std::getenv(host::kScanDirectoryVariable)) {
    setup.dos_directory = directory;
  }
  const char* database = std::getenv("RUK_SCAN_DATABASE");
  if (database != nullptr && *database != '\0') {
    setup.sources.databases.push_back({database, false});
  } else {
    // LoadFirst takes the first database that loads, so the test-only one is pushed last and
    // serves only as a fallback.
    setup.sources.databases.push_back({"", false});  // libclamav's own directory
    const std::string own = OwnDatabase();
    if (!own.empty()) setup.sources.databases.push_back({own, true});
  }
  if (const char* service = std::getenv(service::kAddressVariable); service && *service) {
    setup.sources.service_socket = service;
  }
  // Set but empty differs from unset: empty names no socket and also keeps the configuration file
  // from being read, while unset turns to that file.
  if (const char* socket = std::getenv("RUK_CLAMD_SOCKET")) {
    if (*socket != '\0') setup.sources.clamd_socket = socket;
  } else {
    const char* path = std::getenv("RUK_CLAMD_CONFIG");
    // A file that cannot be opened is no error here: the text stays empty and is parsed like any
    // other.
    std::ifstream file(path != nullptr && *path != '\0' ? path : kClamdConfig);
    std::ostringstream text;
    text << file.rdbuf();
    const ClamdConfig config = ParseClamdConfig(text.str());
    setup.sources.clamd_socket = config.socket;
    // Makes Signatures keep quiet when this daemon cannot be reached.
    setup.sources.clamd_configured = true;
    setup.sources.clamd_unsuitable = config.unsuitable;
  }
  return setup;
}

}  // namespace ruk::tools::scanner

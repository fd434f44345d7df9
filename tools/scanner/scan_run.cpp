#include "tools/scanner/scan_run.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clamav.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tools/scanner/limits.h"
#include "tools/scanner/options.h"
#include "tools/scanner/report.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

namespace {

constexpr const char* kClamdConfig = "/etc/clamav/clamd.conf";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The lines of one run, shown as they come and kept for the report.
class Lines {
 public:
  explicit Lines(std::ostream& out) : out_(out) {}
  void Add(const std::string& line) {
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
};

struct Entry {
  std::string name;
  mode_t type = 0;
};

const char* SkippedKind(mode_t type) {
  if (S_ISLNK(type)) return "a symbolic link, not followed";
  if (S_ISFIFO(type)) return "a FIFO, not opened";
  if (S_ISSOCK(type)) return "a socket, not opened";
  if (S_ISCHR(type) || S_ISBLK(type)) return "a device, not opened";
  return "not a regular file";
}

// The directory's entries but "." and "..", sorted by name; empty with `error` set when
// it cannot be read.
std::vector<Entry> ListEntries(int directory_fd, std::string& error) {
  std::vector<Entry> entries;
  const int copy = dup(directory_fd);
  if (copy < 0) {
    error = std::strerror(errno);
    return entries;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> directory(fdopendir(copy), closedir);
  if (!directory) {
    error = std::strerror(errno);
    close(copy);
    return entries;
  }
  errno = 0;
  while (const dirent* found = readdir(directory.get())) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    entries.push_back({name, info.st_mode & S_IFMT});
    errno = 0;
  }
  if (errno != 0) error = std::strerror(errno);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

struct Counts {
  std::size_t scanned = 0, infected = 0, not_scanned = 0, skipped = 0;
  bool error = false;
};

// Opens and scans one regular file; its line when it is not clean.
void ScanFile(int directory_fd, const Entry& entry, Signatures& signatures, Counts& counts,
              Lines& lines) {
  const std::string shown = Escaped(entry.name);
  const int fd = openat(directory_fd, entry.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    ++counts.skipped;
    lines.Add("Skipped: " + shown + " -- " + SkippedKind(S_IFLNK));
    return;
  }
  if (fd < 0) {
    ++counts.not_scanned;
    lines.Add("Not scanned: " + shown + " -- cannot open it: " + std::strerror(errno));
    return;
  }
  Fd file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ++counts.skipped;
    lines.Add("Skipped: " + shown + " -- " + SkippedKind(info.st_mode & S_IFMT));
    return;
  }
  Verdict verdict;
  if (static_cast<std::uint64_t>(info.st_size) > limits::kMaxFileBytes) {
    verdict = {Outcome::kIncomplete, "larger than the size limit of " +
                                         std::to_string(limits::kMaxFileBytes >> 20) + " MB"};
  } else {
    verdict = signatures.Scan(fd, entry.name);
  }
  switch (verdict.outcome) {
    case Outcome::kClean:
      ++counts.scanned;
      break;
    case Outcome::kInfected:
      ++counts.scanned;
      ++counts.infected;
      lines.Add("Infected: " + shown + " -- " + Escaped(verdict.detail));
      break;
    case Outcome::kIncomplete:
      ++counts.not_scanned;
      lines.Add("Not fully scanned: " + shown + " -- " + Escaped(verdict.detail));
      break;
    case Outcome::kNotScanned:
      ++counts.not_scanned;
      lines.Add("Not scanned: " + shown + " -- " + Escaped(verdict.detail));
      break;
  }
}

int Status(const Counts& counts) {
  if (counts.infected > 0) return kSomethingFound;
  if (counts.not_scanned > 0 || counts.error) return kNotScanned;
  return kNothingFound;
}

}  // namespace

int RunScan(const std::vector<std::string>& words, const ScanSetup& setup, std::ostream& out) {
  Lines lines(out);
  const ParsedOptions parsed = ParseOptions(words);
  if (!parsed.options) {
    lines.Add("SCAN: " + parsed.error);
    lines.Add(kUsage);
    return kNotScanned;
  }
  const Options& options = *parsed.options;
  const std::string shown_directory = Escaped(options.directory);
  Counts counts;

  const int directory_fd = open(options.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  Fd directory(directory_fd);
  std::vector<Entry> entries;
  std::string error = directory_fd < 0 ? std::strerror(errno) : "";
  if (directory_fd >= 0) entries = ListEntries(directory_fd, error);

  std::vector<const Entry*> files;
  for (const Entry& entry : entries) {
    if (S_ISREG(entry.type) && (options.all_files || IsProgramName(entry.name))) {
      files.push_back(&entry);
    }
  }

  Signatures signatures(setup.sources, [&lines](const std::string& line) { lines.Add(line); });
  bool have_signatures = false;
  if (!error.empty()) {
    counts.error = true;
    lines.Add("NOT scanned: " + shown_directory + " -- cannot read it: " + error);
  } else if (files.empty()) {
    lines.Add("Signatures: none loaded, no file here to scan");
  } else if (!(have_signatures = signatures.Open())) {
    counts.error = true;
    lines.Add("NOT scanned: " + shown_directory + " -- no signature database could be loaded (" +
              signatures.Failure() + ")");
  }
  if (!options.no_memory_check) lines.Add("Memory check: not done, this system has none");

  std::size_t index = 0;
  for (const Entry& entry : entries) {
    if (S_ISDIR(entry.type)) continue;  // subdirectories are scanned on their own
    if (!S_ISREG(entry.type)) {
      ++counts.skipped;
      lines.Add("Skipped: " + Escaped(entry.name) + " -- " + SkippedKind(entry.type));
      continue;
    }
    if (!options.all_files && !IsProgramName(entry.name)) continue;
    if (!have_signatures) {
      ++counts.not_scanned;
      continue;
    }
    if (setup.before_file) setup.before_file(index);
    ++index;
    ScanFile(directory_fd, entry, signatures, counts, lines);
  }

  lines.Add("Directory: " + shown_directory);
  lines.Add("Files scanned: " + std::to_string(counts.scanned) +
            "   Infected: " + std::to_string(counts.infected) + "   Not scanned: " +
            std::to_string(counts.not_scanned) + "   Skipped: " + std::to_string(counts.skipped));

  if (options.report) {
    std::string section;
    for (const std::string& line : Fitted("=== SCAN " + Now() + " " + shown_directory + " ===")) {
      section += line + '\n';
    }
    section += lines.Kept() + '\n';
    if (std::optional<std::string> why = AppendToReport(*options.report, section)) {
      counts.error = true;
      lines.Add("Report not written to " + Escaped(*options.report) + " -- " + *why);
    }
  }
  return Status(counts);
}

namespace {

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
  const char* database = std::getenv("RUK_SCAN_DATABASE");
  if (database != nullptr && *database != '\0') {
    setup.sources.databases.push_back({database, false});
  } else {
    setup.sources.databases.push_back({cl_retdbdir(), false});
    const std::string own = OwnDatabase();
    if (!own.empty()) setup.sources.databases.push_back({own, true});
  }
  if (const char* socket = std::getenv("RUK_CLAMD_SOCKET")) {
    if (*socket != '\0') setup.sources.clamd_socket = socket;
  } else {
    std::ifstream config(kClamdConfig);
    std::ostringstream text;
    text << config.rdbuf();
    setup.sources.clamd_socket = LocalSocketOf(text.str());
  }
  return setup;
}

}  // namespace ruk::tools::scanner

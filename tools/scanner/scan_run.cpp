#include "tools/scanner/scan_run.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clamav.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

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
    // The type the directory gives saves a stat a file; a regular file is checked again
    // once open.
    mode_t type = DTTOIF(found->d_type);
    if (found->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
      type = info.st_mode & S_IFMT;
    }
    entries.push_back({name, type});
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

// What one entry adds to the counts, and its line (none for a clean file).
struct FileResult {
  std::size_t Counts::*count;
  std::string line;
  bool infected = false;
};

FileResult Skipped(const std::string& shown, mode_t type) {
  return {&Counts::skipped, "Skipped: " + shown + " -- " + SkippedKind(type)};
}

// Opens and scans one regular file.
FileResult ScanFile(int directory_fd, const Entry& entry, Signatures& signatures) {
  const std::string shown = Escaped(entry.name);
  const int fd = openat(directory_fd, entry.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return Skipped(shown, S_IFLNK);
  if (fd < 0) {
    return {&Counts::not_scanned,
            "Not scanned: " + shown + " -- cannot open it: " + std::strerror(errno)};
  }
  Fd file(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Skipped(shown, info.st_mode & S_IFMT);
  Verdict verdict;
  if (static_cast<std::uint64_t>(info.st_size) > limits::kMaxFileBytes) {
    verdict = {Outcome::kIncomplete, "larger than the size limit of " +
                                         std::to_string(limits::kMaxFileBytes >> 20) + " MB"};
  } else {
    verdict = signatures.Scan(fd, entry.name);
  }
  switch (verdict.outcome) {
    case Outcome::kClean:
      return {&Counts::scanned, ""};
    case Outcome::kInfected:
      return {&Counts::scanned, "Infected: " + shown + " -- " + Escaped(verdict.detail), true};
    case Outcome::kIncomplete:
      return {&Counts::not_scanned,
              "Not fully scanned: " + shown + " -- " + Escaped(verdict.detail)};
    case Outcome::kNotScanned:
      break;
  }
  return {&Counts::not_scanned, "Not scanned: " + shown + " -- " + Escaped(verdict.detail)};
}

int Status(const Counts& counts) {
  if (counts.infected > 0) return kSomethingFound;
  if (counts.not_scanned > 0 || counts.error) return kNotScanned;
  return kNothingFound;
}

// Small files cost the engine little but its per-file set-up, so a directory of many is
// scanned by a few threads; the lines still come in name order, each as soon as every
// line before it is known.
void ScanEntries(int directory_fd, const std::vector<const Entry*>& entries, bool have_signatures,
                 Signatures& signatures, const ScanSetup& setup, Counts& counts, Lines& lines) {
  std::vector<std::optional<FileResult>> results(entries.size());
  std::vector<std::size_t> file_index(entries.size());
  std::size_t files = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    file_index[i] = files;
    if (S_ISREG(entries[i]->type)) ++files;
  }
  std::mutex mutex;
  std::size_t shown = 0;
  const auto finish = [&](std::size_t i, FileResult result) {
    std::lock_guard lock(mutex);
    results[i] = std::move(result);
    while (shown < results.size() && results[shown]) {
      const FileResult& done = *results[shown++];
      ++(counts.*done.count);
      if (done.infected) ++counts.infected;
      if (!done.line.empty()) lines.Add(done.line);
    }
  };
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next++) < entries.size();) {
      const Entry& entry = *entries[i];
      if (!S_ISREG(entry.type)) {
        finish(i, Skipped(Escaped(entry.name), entry.type));
      } else if (!have_signatures) {
        finish(i, {&Counts::not_scanned, ""});
      } else {
        if (setup.before_file) setup.before_file(file_index[i]);
        finish(i, ScanFile(directory_fd, entry, signatures));
      }
    }
  };
  constexpr std::size_t kMaxThreads = 4;
  std::size_t threads = std::min<std::size_t>(
      {kMaxThreads, std::thread::hardware_concurrency(), have_signatures ? files : 1});
  if (setup.before_file || threads == 0) threads = 1;  // the hook sees the files in order
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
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

  std::vector<const Entry*> listed;
  for (const Entry& entry : entries) {
    if (S_ISDIR(entry.type)) continue;  // subdirectories are scanned on their own
    if (S_ISREG(entry.type) && !options.all_files && !IsProgramName(entry.name)) continue;
    listed.push_back(&entry);
  }
  ScanEntries(directory_fd, listed, have_signatures, signatures, setup, counts, lines);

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
    const char* path = std::getenv("RUK_CLAMD_CONFIG");
    std::ifstream file(path != nullptr && *path != '\0' ? path : kClamdConfig);
    std::ostringstream text;
    text << file.rdbuf();
    const ClamdConfig config = ParseClamdConfig(text.str());
    setup.sources.clamd_socket = config.socket;
    setup.sources.clamd_unsuitable = config.unsuitable;
  }
  return setup;
}

}  // namespace ruk::tools::scanner

#include "tools/scanner/directory_scan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/escaped_exception.h"
#include "base/unique_fd.h"
#include "tools/scanner/clamd_client.h"
#include "tools/scanner/limits.h"
#include "tools/scanner/scan_pool.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

namespace {

using Fd = base::UniqueFd;

// The lines of one run, shown as they come and kept for the report.
const char* SkippedKind(mode_t type) {
  if (S_ISLNK(type)) return "a symbolic link, not followed";
  if (S_ISFIFO(type)) return "a FIFO, not opened";
  if (S_ISSOCK(type)) return "a socket, not opened";
  if (S_ISCHR(type) || S_ISBLK(type)) return "a device, not opened";
  return "not a regular file";
}

struct FileResult {
  std::size_t Counts::*count;
  std::string line;
  bool infected = false;
};

FileResult Skipped(const std::string& shown, mode_t type) {
  return {&Counts::skipped, "Skipped: " + shown + " -- " + SkippedKind(type)};
}

// An entry opened for scanning (`fd`, then owned by the caller), or its result already.
struct Opened {
  std::optional<FileResult> result;
  int fd = -1;
};

Opened OpenFile(int directory_fd, const Entry& entry) {
  const std::string shown = Escaped(entry.name);
  const int fd = openat(directory_fd, entry.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) return {Skipped(shown, S_IFLNK)};
  if (fd < 0) {
    return {FileResult{&Counts::not_scanned,
                       "Not scanned: " + shown + " -- cannot open it: " + std::strerror(errno)}};
  }
  struct stat info {};
  std::optional<FileResult> result;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = Skipped(shown, info.st_mode & S_IFMT);
  } else if (static_cast<std::uint64_t>(info.st_size) > limits::kMaxFileBytes) {
    result = FileResult{&Counts::not_scanned,
                        "Not fully scanned: " + shown + " -- larger than the size limit of " +
                            std::to_string(limits::kMaxFileBytes >> 20) + " MB"};
  }
  if (!result) return {std::nullopt, fd};
  close(fd);
  return {result};
}

FileResult Judged(const Entry& entry, const Verdict& verdict) {
  const std::string shown = Escaped(entry.name);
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

// Opens and scans one regular file.
FileResult ScanFile(int directory_fd, const Entry& entry, Signatures::Channel& channel) {
  Opened opened = OpenFile(directory_fd, entry);
  if (opened.result) return *opened.result;
  Fd file(opened.fd);
  return Judged(entry, channel.Scan(opened.fd, entry.name));
}

// The results of a directory's entries, shown in name order, each as soon as every
// result before it is known.
class InOrder {
 public:
  using AddLine = std::function<void(const std::string&)>;
  InOrder(std::size_t size, Counts& counts, const AddLine& add_line)
      : results_(size), counts_(counts), add_line_(add_line) {}
  void Finish(std::size_t i, FileResult result) {
    std::lock_guard lock(mutex_);
    results_[i] = std::move(result);
    while (shown_ < results_.size() && results_[shown_]) {
      const FileResult& done = *results_[shown_++];
      ++(counts_.*done.count);
      if (done.infected) ++counts_.infected;
      if (!done.line.empty()) add_line_(done.line);
    }
  }

 private:
  std::vector<std::optional<FileResult>> results_;
  Counts& counts_;
  const AddLine& add_line_;
  std::mutex mutex_;
  std::size_t shown_ = 0;
};

// `work` on `threads` threads, this one among them (fewer where no more can be started). What
// escapes one calls `stop` for the others and is thrown again here once all have ended, for
// SCAN's last resort to tell.
void RunOnThreads(std::size_t threads, const std::function<void()>& work,
                  const std::function<void()>& stop) {
  std::exception_ptr escaped;
  std::mutex escaped_mutex;
  const auto guarded = [&] {
    try {
      work();
    } catch (...) {
      stop();
      const std::lock_guard<std::mutex> lock(escaped_mutex);
      if (!escaped) escaped = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(guarded);
    } catch (const std::system_error&) {
      break;
    }
  }
  guarded();
  for (std::thread& helper : helpers) helper.join();
  if (escaped) std::rethrow_exception(escaped);
}

// Small files cost the engine little but its per-file set-up, so a directory of many is
// scanned here by a few threads, each with a channel of its own.
void ScanHere(int directory_fd, const std::vector<const Entry*>& entries, bool have_signatures,
              Signatures& signatures, const std::function<void(std::size_t)>& before_file,
              InOrder& results) {
  std::size_t files = 0;
  std::vector<std::size_t> file_index(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    file_index[i] = files;
    if (S_ISREG(entries[i]->type)) ++files;
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    Signatures::Channel channel(signatures);
    for (std::size_t i; (i = next++) < entries.size();) {
      const Entry& entry = *entries[i];
      if (!S_ISREG(entry.type)) {
        results.Finish(i, Skipped(Escaped(entry.name), entry.type));
      } else if (!have_signatures) {
        results.Finish(i, {&Counts::not_scanned, ""});
      } else {
        if (before_file) before_file(file_index[i]);
        base::FaultPoint("SCAN-thread");
        results.Finish(i, ScanFile(directory_fd, entry, channel));
      }
    }
  };
  constexpr std::size_t kMaxThreads = 4;
  std::size_t threads = std::min<std::size_t>(
      {kMaxThreads, std::thread::hardware_concurrency(), have_signatures ? files : 1});
  if (before_file || threads == 0) threads = 1;  // the hook sees the files in order
  RunOnThreads(threads, work, [&next, &entries] { next = entries.size(); });
}

// Through a daemon, the files go down one session a few at a time. When the daemon goes
// away, the files it has not answered and the rest are scanned here.
class DaemonScan {
 public:
  DaemonScan(const std::shared_ptr<const ClamdClient>& clamd, int directory_fd,
             const std::vector<const Entry*>& entries, Signatures& signatures,
             const std::function<void(std::size_t)>& before_file, InOrder& results)
      : clamd_(clamd),
        directory_fd_(directory_fd),
        entries_(entries),
        signatures_(signatures),
        before_file_(before_file),
        results_(results),
        pipeline_(FirstPipeline()),
        most_in_flight_(MostInFlight(*clamd, before_file)),
        channel_(signatures) {}

  void Run() {
    if (!pipeline_) signatures_.DaemonGone(clamd_, error_.words);
    std::size_t files = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& entry = *entries_[i];
      if (!S_ISREG(entry.type)) {
        results_.Finish(i, Skipped(Escaped(entry.name), entry.type));
        continue;
      }
      if (before_file_) {
        ReceiveAll();
        before_file_(files);
      }
      ++files;
      Scan(i, entry);
    }
    ReceiveAll();
  }

 private:
  struct Sent {
    std::size_t index;
    int fd;
  };

  // The hook sees each file answered before the next is sent. A remote daemon ends the
  // session at a stream longer than it takes, losing what else was in flight: one at a time
  // there, the session opened again after such an answer. The scanning service scans on a
  // worker a core: twice as many files in flight keep each busy while answers travel back.
  static std::size_t MostInFlight(const ClamdClient& clamd,
                                  const std::function<void(std::size_t)>& before_file) {
    if (before_file || clamd.Kind() == DaemonKind::kRemote) return 1;
    constexpr std::size_t kClamd = 16, kMostForService = 256;
    if (clamd.Kind() != DaemonKind::kService) return kClamd;
    return std::clamp<std::size_t>(2 * service::ScanPool::Cores(), kClamd, kMostForService);
  }

  std::unique_ptr<ClamdClient::Pipeline> FirstPipeline() {
    std::unique_ptr<ClamdClient::Pipeline> pipeline = signatures_.TakePipeline();
    if (!pipeline) pipeline = SessionOrNone(clamd_->OpenPipeline());
    return pipeline;
  }

  // The session opened, or none with `error_` saying why.
  std::unique_ptr<ClamdClient::Pipeline> SessionOrNone(
      base::Result<std::unique_ptr<ClamdClient::Pipeline>> opened) {
    if (opened) return std::move(opened).value();
    error_ = std::move(opened).failure();
    return nullptr;
  }

  // Sends a regular file down the session, or scans it here when the daemon is gone.
  void Scan(std::size_t i, const Entry& entry) {
    Opened opened = OpenFile(directory_fd_, entry);
    if (opened.result) {
      results_.Finish(i, *opened.result);
      return;
    }
    while (pipeline_ && in_flight_.size() >= most_in_flight_) Receive();
    if (pipeline_) {
      base::Result<unsigned> sent = pipeline_->Send(opened.fd);
      if (sent) {
        in_flight_[*sent] = {i, opened.fd};
        return;
      }
      error_ = std::move(sent).failure();
    }
    Gone();
    SettleHere({i, opened.fd});
  }

  void SettleHere(const Sent& sent) {
    Fd file(sent.fd);
    const Entry& entry = *entries_[sent.index];
    results_.Finish(sent.index, Judged(entry, channel_.Scan(sent.fd, entry.name)));
  }

  // The daemon is given up: what it has not answered is scanned here.
  void Gone() {
    if (!pipeline_) return;
    const bool stalled = pipeline_->TimedOut();
    pipeline_.reset();
    signatures_.DaemonGone(clamd_, error_.words, stalled);
    for (const auto& [id, sent] : in_flight_) SettleHere(sent);
    in_flight_.clear();
  }

  // Takes one answer; a session the daemon ended is opened again once nothing is in flight.
  void Receive() {
    base::Result<ClamdClient::Pipeline::Reply> reply = pipeline_->Next();
    auto found = reply ? in_flight_.find(reply->id) : in_flight_.end();
    if (found == in_flight_.end()) {
      error_ = reply ? base::Failure{EPROTO, "an answer to no request"} : reply.failure();
      return Gone();
    }
    Fd file(found->second.fd);
    results_.Finish(found->second.index, Judged(*entries_[found->second.index], reply->verdict));
    in_flight_.erase(found);
    if (pipeline_->Ended() && in_flight_.empty()) {
      pipeline_ = SessionOrNone(clamd_->OpenPipeline());
      if (!pipeline_) signatures_.DaemonGone(clamd_, error_.words);
    }
  }

  void ReceiveAll() {
    while (pipeline_ && !in_flight_.empty()) Receive();
  }

  const std::shared_ptr<const ClamdClient>& clamd_;
  int directory_fd_;
  const std::vector<const Entry*>& entries_;
  Signatures& signatures_;
  const std::function<void(std::size_t)>& before_file_;
  InOrder& results_;
  std::map<unsigned, Sent> in_flight_;
  base::Failure error_;  // why the daemon was last found gone
  std::unique_ptr<ClamdClient::Pipeline> pipeline_;
  std::size_t most_in_flight_;
  Signatures::Channel channel_;
};

}  // namespace

void ScanEntries(int directory_fd, const std::vector<const Entry*>& entries, bool have_signatures,
                 Signatures& signatures, const std::function<void(std::size_t)>& before_file,
                 Counts& counts, const std::function<void(const std::string&)>& add_line) {
  InOrder results(entries.size(), counts, add_line);
  if (have_signatures) {
    if (std::shared_ptr<const ClamdClient> clamd = signatures.Daemon()) {
      return DaemonScan(clamd, directory_fd, entries, signatures, before_file, results).Run();
    }
  }
  ScanHere(directory_fd, entries, have_signatures, signatures, before_file, results);
}

base::Result<std::vector<Entry>> ListEntries(int directory_fd) {
  std::vector<Entry> entries;
  const int copy = dup(directory_fd);
  if (copy < 0) return base::ErrnoFailure(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(fdopendir(copy), closedir);
  if (!directory) {
    const int error = errno;
    close(copy);
    return base::ErrnoFailure(error);
  }
  errno = 0;
  while (const dirent* found = readdir(directory.get())) {
    const std::string name = found->d_name;
    if (name == "." || name == "..") continue;
    // The type the directory gives saves a stat a file; a regular file is checked again
    // once open.
    auto type = static_cast<mode_t>(DTTOIF(found->d_type));
    if (found->d_type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(directory_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
      type = info.st_mode & S_IFMT;
    }
    entries.push_back({name, type});
    errno = 0;
  }
  if (errno != 0) return base::ErrnoFailure(errno);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace ruk::tools::scanner

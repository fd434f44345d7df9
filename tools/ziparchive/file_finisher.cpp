#include "tools/ziparchive/file_finisher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/escaped_exception.h"
#include "base/write_all.h"

namespace ruk::tools::ziparchive {
namespace {

// A batch is handed over when it holds this many files or bytes, and at most one waits while
// another is being finished: with the one being filled, at most 192 descriptors and about
// 1.5 MB held.
constexpr std::size_t kBatchFiles = 64;
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kMaxWaiting = 1;

}  // namespace

FileFinisher::FileFinisher(Report report) : report_(std::move(report)) {}

FileFinisher::~FileFinisher() {
  Stop();
}

void FileFinisher::ThrowEscaped() {
  std::exception_ptr escaped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    escaped = escaped_;
  }
  if (escaped) std::rethrow_exception(escaped);
}

void FileFinisher::Add(base::UniqueFd fd, MadeFile file, std::size_t size) {
  try {
    ThrowEscaped();
  } catch (...) {
    unlinkat(file.parent->Get(), file.leaf.c_str(), 0);  // not to be finished now
    throw;
  }
  filling_.jobs.push_back({std::move(fd), std::move(file), size});
  if (filling_.jobs.size() >= kBatchFiles || filling_.data.size() >= kBatchBytes) Hand();
}

void FileFinisher::Hand() {
  if (filling_.jobs.empty()) return;
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(mutex_);
  if (waiting_.size() >= kMaxWaiting) {
    // The other thread is behind: waiting for it would cost more than the work.
    lock.unlock();
    Work(filling_);
    return;
  }
  waiting_.push_back(std::move(filling_));
  if (spare_.empty()) {
    filling_ = Batch{};
  } else {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  ready_.notify_one();
}

void FileFinisher::Finish() {
  Stop();
  ThrowEscaped();
}

void FileFinisher::Stop() {
  Work(filling_);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
  closing_ = false;
}

void FileFinisher::Run() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !waiting_.empty() || closing_; });
      if (waiting_.empty()) return;
      batch = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Work(batch);
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(batch));
  }
}

void FileFinisher::Work(Batch& batch) {
  std::size_t at = 0;
  for (Job& job : batch.jobs) {
    try {
      Do(job, batch.data.data() + at, report_, full_);
    } catch (...) {
      // Escaping the second thread would end the process: the file is removed, and the
      // exception goes to the extraction's thread, which ends the run in its own words.
      unlinkat(job.file.parent->Get(), job.file.leaf.c_str(), 0);
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!escaped_) escaped_ = std::current_exception();
    }
    at += job.size;
  }
  batch.jobs.clear();
  batch.data.Clear();
}

base::Result<void> FinishFile(base::UniqueFd fd, const MadeFile& file) {
  base::Result<void> finished;
  const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
  futimens(fd.Get(), times);
  if (file.set_mode && fchmod(fd.Get(), file.mode) != 0)
    finished = base::ErrnoFailure(errno, "cannot set its mode");
  if (close(fd.Release()) != 0 && finished) finished = base::ErrnoFailure(errno, "cannot write it");
  if (!finished) unlinkat(file.parent->Get(), file.leaf.c_str(), 0);
  return finished;
}

void DiscardFile(base::UniqueFd fd, const MadeFile& file) {
  fd.Reset();
  unlinkat(file.parent->Get(), file.leaf.c_str(), 0);
}

void FileFinisher::Do(Job& job, const char* data, const Report& report, std::atomic<bool>& full) {
  base::FaultPoint("PKUNZIP-finisher");
  if (const int error_number = base::WriteAll(job.fd.Get(), std::string_view(data, job.size));
      error_number != 0) {
    DiscardFile(std::move(job.fd), job.file);
    const bool fatal = error_number == ENOSPC || error_number == EDQUOT;
    if (fatal) full = true;
    report(job.file.name, base::ErrnoFailure(error_number, "cannot write it").words, fatal);
    return;
  }
  if (const base::Result<void> finished = FinishFile(std::move(job.fd), job.file); !finished)
    report(job.file.name, finished.failure().words, false);
}

}  // namespace ruk::tools::ziparchive

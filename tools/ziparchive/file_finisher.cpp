/*
 * A queue under one mutex hands jobs to a single worker thread, which takes them in the order
 * given. Add starts the worker when none is running and blocks while the queue is at its limits;
 * Finish lets the worker drain the queue and joins it. Do writes a job's data outside the lock and
 * passes the file to FinishFile, which unlinks what failed. The report callback therefore runs on
 * the worker thread.
 */
#include "tools/ziparchive/file_finisher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "base/write_all.h"

namespace ruk::tools::ziparchive {
namespace {

constexpr std::size_t kMaxJobs = 256;
constexpr std::size_t kMaxQueuedBytes = std::size_t{32} << 20;

}  // namespace

FileFinisher::FileFinisher(Report report) : report_(std::move(report)) {}

FileFinisher::~FileFinisher() {
  Finish();
}

void FileFinisher::Add(FinishJob job) {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  std::unique_lock<std::mutex> lock(mutex_);
  // The job's own bytes are not counted yet, so it may pass the limit: with 31 MiB queued, one of
  // 5 MiB still goes in.
  room_.wait(lock, [this] {
    return jobs_.size() < kMaxJobs && (queued_bytes_ < kMaxQueuedBytes || jobs_.empty());
  });
  queued_bytes_ += job.data.size();
  jobs_.push_back(std::move(job));
  ready_.notify_one();
}

void FileFinisher::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  if (thread_.joinable()) thread_.join();
  // A worker started by a later Add would otherwise end at its first empty queue.
  closing_ = false;
}

void FileFinisher::Run() {
  for (;;) {
    FinishJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return !jobs_.empty() || closing_; });
      // Closing ends the loop only once the queue is empty, so no job is dropped.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      queued_bytes_ -= job.data.size();
    }
    room_.notify_one();
    Do(job, report_, full_);
  }
}

bool FinishFile(base::UniqueFd fd, const MadeFile& file, bool written, std::string* failure) {
  bool ok = written;
  if (ok) {
    // Set after the data, since a write would change the modification time again.
    const timespec times[2] = {{file.mtime, 0}, {file.mtime, 0}};
    futimens(fd.Get(), times);
    if (file.set_mode && fchmod(fd.Get(), file.mode) != 0) {
      *failure = std::string("cannot set its mode: ") + std::strerror(errno);
      ok = false;
    }
  }
  // Release gives up the descriptor, so it is not closed twice. Some filesystems report a failed
  // write only at close; an earlier failure keeps its own message.
  if (close(fd.Release()) != 0 && ok) {
    *failure = std::string("cannot write it: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) unlinkat(file.parent->Get(), file.leaf.c_str(), 0);
  return ok;
}

void FileFinisher::Do(FinishJob& job, const Report& report, std::atomic<bool>& full) {
  std::string failure;
  bool fatal = false;
  if (const int error_number =
          base::WriteAll(job.fd.Get(), std::string_view(job.data.data(), job.data.size()));
      error_number != 0) {
    failure = std::string("cannot write it: ") + std::strerror(error_number);
    fatal = error_number == ENOSPC || error_number == EDQUOT;
  }
  if (FinishFile(std::move(job.fd), job.file, failure.empty(), &failure)) return;
  if (fatal) full = true;
  report(job.file.name, failure, fatal);
}

}  // namespace ruk::tools::ziparchive

#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace ruk::tools::ziparchive {

// A file just created by an extraction, and what finishing it takes.
struct MadeFile {
  std::shared_ptr<const base::UniqueFd> parent;  // the directory holding it, for removing it
  std::string leaf;
  std::string name;  // the entry's name, for messages
  time_t mtime = 0;
  mode_t mode = 0;
  bool set_mode = false;  // when the file was not made with its mode
};

// Gives a file whose data is all `written` its time, and its mode where asked, then closes
// it; a file not written in full is only closed. A file not finished is removed, and
// `failure` says why (it already does when it was not written). True when finished.
bool FinishFile(base::UniqueFd fd, const MadeFile& file, bool written, std::string* failure);

// A small file already created and read in full, left to be written and finished.
struct FinishJob {
  base::UniqueFd fd;
  MadeFile file;
  std::vector<char> data;
};

// Finishes small files on a second thread while the next entries are read and created: much of
// the kernel's work on a new file lies outside the lock of its directory. (More threads were
// measured slower: they contend inside the filesystem.) A file that cannot be finished is
// removed and reported, `fatal` when the filesystem is full. The jobs waiting are bounded, in
// number (each holds a descriptor) and in bytes.
class FileFinisher {
 public:
  using Report =
      std::function<void(const std::string& name, const std::string& reason, bool fatal)>;
  explicit FileFinisher(Report report);
  FileFinisher(const FileFinisher&) = delete;
  FileFinisher& operator=(const FileFinisher&) = delete;
  ~FileFinisher();

  void Add(FinishJob job);
  // Waits until every file given is finished.
  void Finish();
  // Whether a file could not be written for lack of space.
  bool full() const { return full_.load(); }

 private:
  void Run();
  static void Do(FinishJob& job, const Report& report, std::atomic<bool>& full);

  Report report_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<FinishJob> jobs_;
  std::size_t queued_bytes_ = 0;
  bool closing_ = false;
  std::atomic<bool> full_{false};
  std::thread thread_;
};

}  // namespace ruk::tools::ziparchive

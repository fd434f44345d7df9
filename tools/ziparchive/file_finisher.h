#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "tools/ziparchive/byte_buffer.h"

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

// Gives a file whose data is all written its time, and its mode where asked, then closes it.
// Done, or why it could not be finished: then it is removed.
base::Result<void> FinishFile(base::UniqueFd fd, const MadeFile& file);
// Closes a file not written in full, and removes it.
void DiscardFile(base::UniqueFd fd, const MadeFile& file);

// Finishes small files on a second thread while the next entries are read and created: much of
// the kernel's work on a new file lies outside the lock of its directory. (More threads were
// measured slower: they contend inside the filesystem.) Files are handed over in batches, their
// data in one buffer each, so that the threads meet once a batch rather than once a file. The
// extraction's thread never waits for the second one: a batch that finds the other still
// waiting is finished where it was filled (on a loaded machine the second thread may wait
// long for a processor), and so is the last one, so that a run of a few files starts no
// thread. A file that cannot be finished is removed and reported, `fatal` when the filesystem
// is full. What waits is bounded, in files (each holds a descriptor) and in bytes.
class FileFinisher {
 public:
  using Report =
      std::function<void(const std::string& name, const std::string& reason, bool fatal)>;
  explicit FileFinisher(Report report);
  FileFinisher(const FileFinisher&) = delete;
  FileFinisher& operator=(const FileFinisher&) = delete;
  ~FileFinisher();

  // The bytes of the batch being filled: a file's data is appended here, then the file added.
  ByteBuffer& Data() { return filling_.data; }
  // The file `fd`, created and not yet written, whose data are the last `size` bytes of Data().
  void Add(base::UniqueFd fd, MadeFile file, std::size_t size);
  // Waits until every file given is finished. An exception that escaped the finishing (its
  // file removed) is thrown again here, on the extraction's own thread, and by Add after it.
  void Finish();
  // Whether a file could not be written for lack of space.
  bool full() const { return full_.load(); }

 private:
  struct Job {
    base::UniqueFd fd;
    MadeFile file;
    std::size_t size = 0;
  };
  struct Batch {
    std::vector<Job> jobs;
    ByteBuffer data;  // each job's bytes after the one before
  };
  void Hand();
  void Stop();
  void Run();
  // Every job of `batch` finished, on whichever thread; then emptied for reuse.
  void Work(Batch& batch);
  void ThrowEscaped();
  static void Do(Job& job, const char* data, const Report& report, std::atomic<bool>& full);

  Report report_;
  Batch filling_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Batch> waiting_;
  std::vector<Batch> spare_;  // emptied batches, their buffers kept for reuse
  bool closing_ = false;
  std::atomic<bool> full_{false};
  std::exception_ptr escaped_;  // the first exception of the finishing thread, under mutex_
  std::thread thread_;
};

}  // namespace ruk::tools::ziparchive

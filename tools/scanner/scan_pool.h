#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads over a bounded queue of tasks: the scanning service's
// scans, run on every core with one engine shared, as many sessions as come.
namespace ruk::tools::scanner::service {

class ScanPool {
 public:
  using Task = std::function<void()>;
  // `workers` threads (at least one); Submit() waits while `most_queued` tasks wait.
  ScanPool(std::size_t workers, std::size_t most_queued);
  // Waits for the tasks submitted to finish, then ends the workers.
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // Queues a task, waiting for room: a client sending faster than the engine scans is
  // held back, and the descriptors it has handed over stay bounded.
  void Submit(Task task);

  // One worker a core, however many the process may run on.
  static std::size_t Cores();

 private:
  void Work();

  std::size_t most_queued_;
  std::mutex mutex_;
  std::condition_variable queued_, room_;
  std::deque<Task> tasks_;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace ruk::tools::scanner::service

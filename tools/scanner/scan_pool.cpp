/*
 * Runs submitted tasks on a fixed set of threads that take them, oldest first, from one queue
 * guarded by mutex_. Submit() waits on room_ while the queue is full, and workers wait on queued_
 * while it is empty. The destructor sets ending_, and each worker leaves only once it finds the
 * queue drained.
 */
#include "tools/scanner/scan_pool.h"

#include <sched.h>

#include <algorithm>

namespace ruk::tools::scanner::service {

ScanPool::ScanPool(std::size_t workers, std::size_t most_queued)
    : most_queued_(std::max<std::size_t>(most_queued, 1)) {
  workers = std::max<std::size_t>(workers, 1);
  workers_.reserve(workers);
  // workers_ is the last member declared, so everything Work() reads exists before a thread
  // starts.
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ScanPool::Submit(Task task) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return tasks_.size() < most_queued_; });
  tasks_.push_back(std::move(task));
  lock.unlock();
  queued_.notify_one();
}

void ScanPool::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    queued_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // ending, and nothing left to do
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    room_.notify_one();
    // Run unlocked, so that tasks overlap; an exception leaving a task would end the process.
    task();
  }
}

// A process bound to 2 of 8 CPUs gets 2, not 8.
std::size_t ScanPool::Cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace ruk::tools::scanner::service

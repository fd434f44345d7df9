// The scanning service's pool of workers.
#include "tools/scanner/scan_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ruk::tools::scanner::service {
namespace {

// Each task waits for all the others to have started: only a pool that runs as many at
// once as it has workers lets every one of them see the rest arrive.
TEST(ScanPool, RunsAsManyTasksAtOnceAsItHasWorkers) {
  constexpr int kWorkers = 4;
  std::mutex mutex;
  std::condition_variable arrived_changed;
  int arrived = 0;
  std::atomic<int> met{0};
  {
    ScanPool pool(kWorkers, 1);
    for (int i = 0; i < kWorkers; ++i) {
      pool.Submit([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        arrived_changed.notify_all();
        if (arrived_changed.wait_for(lock, std::chrono::seconds(20),
                                     [&] { return arrived == kWorkers; })) {
          ++met;
        }
      });
    }
  }
  EXPECT_EQ(met, kWorkers);
}

// Submitted from several threads at once through a queue far smaller than the work,
// every task runs once, and the pool's end waits for the last.
TEST(ScanPool, EveryTaskRunsOnceAndTheEndWaitsForThem) {
  constexpr std::size_t kSubmitters = 4, kEach = 250;
  std::vector<std::atomic<int>> runs(kSubmitters * kEach);
  {
    ScanPool pool(3, 2);
    std::vector<std::thread> submitters;
    for (std::size_t s = 0; s < kSubmitters; ++s) {
      submitters.emplace_back([&pool, &runs, s] {
        for (std::size_t i = 0; i < kEach; ++i) {
          pool.Submit([&runs, index = s * kEach + i] { ++runs[index]; });
        }
      });
    }
    for (std::thread& submitter : submitters) submitter.join();
  }
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i], 1) << "task " << i;
}

TEST(ScanPool, CountsTheCoresItMayRunOn) {
  EXPECT_GE(ScanPool::Cores(), 1u);
}

}  // namespace
}  // namespace ruk::tools::scanner::service

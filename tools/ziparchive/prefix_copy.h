#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "base/result.h"

namespace ruk::tools::ziparchive {

// Copies bytes [begin, end) of `from` to the same place in `to`: cloned where the
// filesystem can share whole blocks (from the very start only), else by the kernel
// (copy_file_range), else read and written; `kernel_copy` false goes straight to the last.
// Write-back starts chunk by chunk, so the sync at the end has little left to wait for.
base::Result<void> CopyPrefix(int from, int to, std::uint64_t begin, std::uint64_t end,
                              bool kernel_copy);

// A prefix copy on a thread of its own, begun beside the work of reading the archive.
class EarlyPrefixCopy {
 public:
  EarlyPrefixCopy() = default;
  EarlyPrefixCopy(const EarlyPrefixCopy&) = delete;
  EarlyPrefixCopy& operator=(const EarlyPrefixCopy&) = delete;
  ~EarlyPrefixCopy() { (void)Join(); }

  void Start(int from, int to, std::uint64_t bytes, bool kernel_copy);
  bool running() const { return thread_.joinable(); }
  // Waits for the copy; how many bytes it copied, or its failure (a failure too when none was
  // running).
  base::Result<std::uint64_t> Join();

 private:
  static base::Failure NoneRunning() { return {0, "no copy was begun"}; }

  std::thread thread_;
  base::Result<std::uint64_t> result_ = NoneRunning();
};

}  // namespace ruk::tools::ziparchive

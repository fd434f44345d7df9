#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace ruk::tools::ziparchive {

// Copies bytes [begin, end) of `from` to the same place in `to`: cloned where the
// filesystem can share whole blocks (from the very start only), else by the kernel
// (copy_file_range), else read and written; `kernel_copy` false goes straight to the last.
// Write-back starts chunk by chunk, so the sync at the end has little left to wait for.
bool CopyPrefix(int from, int to, std::uint64_t begin, std::uint64_t end, bool kernel_copy,
                std::string* failure);

// A prefix copy on a thread of its own, begun beside the work of reading the archive.
class EarlyPrefixCopy {
 public:
  struct Result {
    bool ok = false;
    std::uint64_t bytes = 0;
    std::string failure;
  };
  EarlyPrefixCopy() = default;
  EarlyPrefixCopy(const EarlyPrefixCopy&) = delete;
  EarlyPrefixCopy& operator=(const EarlyPrefixCopy&) = delete;
  ~EarlyPrefixCopy() { Join(); }

  void Start(int from, int to, std::uint64_t bytes, bool kernel_copy);
  bool running() const { return thread_.joinable(); }
  // Waits for the copy; its result (not ok when none was running).
  Result Join();

 private:
  std::thread thread_;
  Result result_;
};

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/prefix_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/write_all.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

bool Failed(std::string* failure, const std::string& what, int error_number) {
  *failure = error_number != 0 ? what + ": " + std::strerror(error_number) : what;
  return false;
}

// How much of [0, bytes) a clone took: whole blocks only, or nothing.
std::uint64_t Clone(int from, int to, std::uint64_t bytes) {
  struct stat st {};
  const auto block =
      static_cast<std::uint64_t>(fstat(from, &st) == 0 && st.st_blksize > 0 ? st.st_blksize : 4096);
  const std::uint64_t whole = bytes / block * block;
  if (whole == 0) return 0;
  file_clone_range range{};
  range.src_fd = from;
  range.src_offset = 0;
  range.src_length = whole;
  range.dest_offset = 0;
  return ioctl(to, FICLONERANGE, &range) == 0 ? whole : 0;
}

}  // namespace

bool CopyPrefix(int from, int to, std::uint64_t begin, std::uint64_t end, bool kernel_copy,
                std::string* failure) {
  constexpr std::uint64_t kChunk = std::uint64_t{8} << 20;
  std::uint64_t done = begin == 0 && kernel_copy ? Clone(from, to, end) : begin;
  std::vector<char> buffer;
  if (!kernel_copy) buffer.resize(1 << 20);
  const PositionalReader reader(from);
  std::uint64_t unsynced = done;
  while (done < end) {
    if (done - unsynced >= kChunk) {
      (void)sync_file_range(to, static_cast<off_t>(unsynced), static_cast<off_t>(done - unsynced),
                            SYNC_FILE_RANGE_WRITE);
      unsynced = done;
    }
    if (kernel_copy) {
      auto in = static_cast<loff_t>(done);
      auto out = static_cast<loff_t>(done);
      const ssize_t copied = copy_file_range(from, &in, to, &out, std::min(kChunk, end - done), 0);
      if (copied > 0) {
        done += static_cast<std::uint64_t>(copied);
        continue;
      }
      if (copied == 0) return Failed(failure, "the archive ended early", 0);
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Failed(failure, "cannot copy the archive", errno);
      kernel_copy = false;
      buffer.resize(1 << 20);
    }
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), end - done);
    const long long got = reader.ReadSome(buffer.data(), want, done);
    if (got < 0) return Failed(failure, "cannot read the archive", errno);
    if (got == 0) return Failed(failure, "the archive ended early", 0);
    if (const int error_number = base::WriteAllAt(
            to, std::string_view(buffer.data(), static_cast<std::size_t>(got)), done);
        error_number != 0)
      return Failed(failure, "cannot write the new copy", error_number);
    done += static_cast<std::uint64_t>(got);
  }
  if (done > unsynced)
    (void)sync_file_range(to, static_cast<off_t>(unsynced), static_cast<off_t>(done - unsynced),
                          SYNC_FILE_RANGE_WRITE);
  return true;
}

void EarlyPrefixCopy::Start(int from, int to, std::uint64_t bytes, bool kernel_copy) {
  Join();
  result_ = Result{};
  result_.bytes = bytes;
  thread_ = std::thread([this, from, to, bytes, kernel_copy] {
    result_.ok = CopyPrefix(from, to, 0, bytes, kernel_copy, &result_.failure);
  });
}

EarlyPrefixCopy::Result EarlyPrefixCopy::Join() {
  if (!thread_.joinable()) return Result{};
  thread_.join();
  Result result = std::move(result_);
  result_ = Result{};
  return result;
}

}  // namespace ruk::tools::ziparchive

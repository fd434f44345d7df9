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
#include <utility>
#include <vector>

#include "base/write_all.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

base::Failure Failed(const std::string& what, int error_number) {
  return {error_number, error_number != 0 ? what + ": " + std::strerror(error_number) : what};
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

// Starts write-back of [from, to): the sync at the end then has little left to wait for.
void StartWriteBack(int fd, std::uint64_t from, std::uint64_t to) {
  if (to > from)
    (void)sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                          SYNC_FILE_RANGE_WRITE);
}

// What one step of the copy did.
enum class Step { kCopied, kNotHere };

// One kernel copy of at most `most` bytes at `*done`, moving `*done` on; kNotHere when the
// kernel cannot copy between these files at all (the bytes are then read and written).
base::Result<Step> KernelCopy(int from, int to, std::uint64_t most, std::uint64_t* done) {
  for (;;) {
    auto in = static_cast<loff_t>(*done);
    auto out = static_cast<loff_t>(*done);
    const ssize_t copied = copy_file_range(from, &in, to, &out, most, 0);
    if (copied > 0) {
      *done += static_cast<std::uint64_t>(copied);
      return Step::kCopied;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
      return Step::kNotHere;
    if (copied == 0) return Failed("the archive ended early", 0);
    return Failed("cannot copy the archive", errno);
  }
}

// One read of at most `buffer`'s size at `*done` and its write, moving `*done` on.
base::Result<void> ReadAndWrite(const PositionalReader& reader, int to, std::vector<char>& buffer,
                                std::uint64_t end, std::uint64_t* done) {
  const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), end - *done);
  const long long got = reader.ReadSome(buffer.data(), want, *done);
  if (got < 0) return Failed("cannot read the archive", errno);
  if (got == 0) return Failed("the archive ended early", 0);
  if (const int error_number = base::WriteAllAt(
          to, std::string_view(buffer.data(), static_cast<std::size_t>(got)), *done);
      error_number != 0)
    return Failed("cannot write the new copy", error_number);
  *done += static_cast<std::uint64_t>(got);
  return {};
}

}  // namespace

base::Result<void> CopyPrefix(int from, int to, std::uint64_t begin, std::uint64_t end,
                              bool kernel_copy) {
  constexpr std::uint64_t kChunk = std::uint64_t{8} << 20;
  constexpr std::size_t kBuffer = std::size_t{1} << 20;
  std::uint64_t done = begin == 0 && kernel_copy ? Clone(from, to, end) : begin;
  std::vector<char> buffer;
  const PositionalReader reader(from);
  std::uint64_t unsynced = done;
  while (done < end) {
    if (done - unsynced >= kChunk) {
      StartWriteBack(to, unsynced, done);
      unsynced = done;
    }
    if (kernel_copy) {
      base::Result<Step> step = KernelCopy(from, to, std::min(kChunk, end - done), &done);
      if (!step) return std::move(step).failure();
      if (*step == Step::kCopied) continue;
      kernel_copy = false;
    }
    buffer.resize(kBuffer);
    if (base::Result<void> written = ReadAndWrite(reader, to, buffer, end, &done); !written)
      return written;
  }
  StartWriteBack(to, unsynced, done);
  return {};
}

void EarlyPrefixCopy::Start(int from, int to, std::uint64_t bytes, bool kernel_copy) {
  (void)Join();
  thread_ = std::thread([this, from, to, bytes, kernel_copy] {
    base::Result<void> copied = CopyPrefix(from, to, 0, bytes, kernel_copy);
    result_ = copied ? base::Result<std::uint64_t>(bytes) : std::move(copied).failure();
  });
}

base::Result<std::uint64_t> EarlyPrefixCopy::Join() {
  if (!thread_.joinable()) return NoneRunning();
  thread_.join();
  base::Result<std::uint64_t> result = std::move(result_);
  result_ = NoneRunning();
  return result;
}

}  // namespace ruk::tools::ziparchive

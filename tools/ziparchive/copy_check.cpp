#include "tools/ziparchive/copy_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace ruk::ziparchive {
namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kCentralRecord = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::uint32_t kDescriptorFlag = 1 << 3;
constexpr std::uint32_t kUtf8Flag = 1 << 11;
constexpr std::uint32_t kZip64Marker = 0xffffffff;
constexpr char kZeros[12] = {};

std::uint32_t Get(const char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

bool ReadAt(int fd, char* into, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t got = pread(fd, into, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// Local headers lie close together in archives of many small entries: read them by windows.
class Window {
 public:
  explicit Window(int fd) : fd_(fd), data_(std::size_t{256} << 10, '\0') {}
  // `size` bytes at `offset`, or nullptr past the end of the file.
  const char* At(std::uint64_t offset, std::size_t size) {
    if (size > data_.size()) return nullptr;
    if (offset < at_ || offset + size > at_ + filled_) {
      const ssize_t got = pread(fd_, data_.data(), data_.size(), static_cast<off_t>(offset));
      if (got < 0) return nullptr;
      at_ = offset;
      filled_ = static_cast<std::uint64_t>(got);
      if (size > filled_) return nullptr;
    }
    return data_.data() + (offset - at_);
  }

 private:
  int fd_;
  std::string data_;
  std::uint64_t at_ = 0;
  std::uint64_t filled_ = 0;
};

// Where an entry's bytes end (local header, data and any descriptor), when its local header
// agrees with its central record as a consistency-checking reader demands; 0 otherwise.
std::uint64_t AgreedEnd(std::string_view record, Window& window) {
  const std::uint64_t offset = Get(record.data() + 42, 4);
  const std::uint32_t name_size = Get(record.data() + 28, 2);
  const char* local = window.At(offset, kLocalHeader + name_size);
  if (local == nullptr || std::memcmp(local, "PK\x03\x04", 4) != 0) return 0;
  const std::uint32_t flags = Get(record.data() + 8, 2);
  const std::uint32_t local_flags = Get(local + 6, 2);
  if (Get(local + 4, 2) > Get(record.data() + 6, 2) ||
      std::memcmp(local + 8, record.data() + 10, 6) != 0 ||  // method, time and date
      Get(local + 26, 2) != name_size ||
      std::memcmp(local + kLocalHeader, record.data() + kCentralRecord, name_size) != 0 ||
      ((local_flags ^ flags) & kUtf8Flag) != 0)
    return 0;
  // crc, compressed and full size: the same, or all three left zero before a data descriptor.
  if (std::memcmp(local + 14, record.data() + 16, 12) != 0 &&
      ((local_flags & kDescriptorFlag) == 0 || std::memcmp(local + 14, kZeros, 12) != 0))
    return 0;
  std::uint64_t end =
      offset + kLocalHeader + name_size + Get(local + 28, 2) + Get(record.data() + 20, 4);
  if ((flags & kDescriptorFlag) != 0) {
    const char* descriptor = window.At(end, 4);
    if (descriptor == nullptr) return 0;
    end += (std::memcmp(descriptor, "PK\x07\x08", 4) == 0 ? 4 : 0) + 12;
  }
  return end;
}

}  // namespace

std::string_view StoredDirectory::Record(std::size_t index) const {
  const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : bytes.size();
  return std::string_view(bytes).substr(starts[index], end - starts[index]);
}

StoredDirectory ReadStoredDirectory(int fd, const std::string& comment) {
  StoredDirectory directory;
  struct stat st {};
  if (fstat(fd, &st) != 0) return directory;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kEndRecord + comment.size()) return directory;
  const std::uint64_t end_at = size - kEndRecord - comment.size();
  std::string end(kEndRecord + comment.size(), '\0');
  if (!ReadAt(fd, end.data(), end.size(), end_at)) return directory;
  if (std::memcmp(end.data(), "PK\x05\x06", 4) != 0 || Get(&end[20], 2) != comment.size() ||
      std::string_view(end).substr(kEndRecord) != comment)
    return directory;
  const std::uint32_t count = Get(&end[10], 2);
  const std::uint32_t directory_size = Get(&end[12], 4);
  const std::uint32_t directory_offset = Get(&end[16], 4);
  if (Get(&end[4], 4) != 0 || Get(&end[8], 2) != count || count == 0xffff ||
      directory_size == kZip64Marker || directory_offset == kZip64Marker ||
      std::uint64_t{directory_offset} + directory_size != end_at)
    return directory;
  if (end_at >= 20) {
    char locator[4];
    if (!ReadAt(fd, locator, 4, end_at - 20)) return directory;
    if (std::memcmp(locator, "PK\x06\x07", 4) == 0) return directory;
  }
  directory.bytes.resize(directory_size);
  if (!ReadAt(fd, directory.bytes.data(), directory_size, directory_offset)) return directory;
  for (std::size_t at = 0; at < directory.bytes.size();) {
    const char* record = directory.bytes.data() + at;
    if (directory.bytes.size() - at < kCentralRecord || std::memcmp(record, "PK\x01\x02", 4) != 0)
      return directory;
    const std::size_t record_size =
        kCentralRecord + Get(record + 28, 2) + Get(record + 30, 2) + Get(record + 32, 2);
    if (record_size > directory.bytes.size() - at || Get(record + 34, 2) != 0 ||
        Get(record + 20, 4) == kZip64Marker || Get(record + 24, 4) == kZip64Marker ||
        Get(record + 42, 4) == kZip64Marker)
      return directory;
    directory.starts.push_back(at);
    at += record_size;
  }
  directory.offset = directory_offset;
  directory.found = directory.count() == count;
  return directory;
}

bool CopyMatchesOriginal(int fd, std::uint64_t kept_bytes, const Rewrite& rewrite) {
  const StoredDirectory& original = *rewrite.original;
  if (!original.found || rewrite.replaced.size() != original.count()) return false;
  const StoredDirectory copy = ReadStoredDirectory(fd, rewrite.comment);
  if (!copy.found || copy.count() != original.count() + rewrite.added.size()) return false;
  Window window(fd);
  // The entries written anew follow the kept bytes one after another, in directory order.
  std::uint64_t written_end = kept_bytes;
  for (std::size_t i = 0; i < copy.count(); ++i) {
    const std::string_view record = copy.Record(i);
    const std::uint64_t offset = Get(record.data() + 42, 4);
    const bool kept_in_place = offset < kept_bytes;
    if (i < original.count()) {
      const std::string_view old = original.Record(i);
      if (rewrite.replaced[i]) {
        const std::size_t name_size = Get(old.data() + 28, 2);
        if (Get(record.data() + 28, 2) != name_size ||
            record.compare(kCentralRecord, name_size, old.substr(kCentralRecord, name_size)) != 0)
          return false;
      } else if (record.compare(0, 42, old.substr(0, 42)) != 0 ||
                 record.compare(46, std::string_view::npos, old.substr(46)) != 0 ||
                 (kept_in_place && record.compare(42, 4, old.substr(42, 4)) != 0)) {
        return false;
      }
      if (rewrite.replaced[i] && kept_in_place) return false;
    } else {
      const std::string& name = rewrite.added[i - original.count()];
      if (kept_in_place || Get(record.data() + 28, 2) != name.size() ||
          record.compare(kCentralRecord, name.size(), name) != 0)
        return false;
    }
    const std::uint64_t end = AgreedEnd(record, window);
    if (end == 0) return false;
    if (kept_in_place) {
      if (end > kept_bytes) return false;
    } else {
      if (offset < written_end) return false;
      written_end = end;
    }
  }
  return written_end <= copy.offset;
}

}  // namespace ruk::ziparchive

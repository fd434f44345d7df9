/*
 * Finds the end record in the file's tail, reads the directory it points to whole, and compares
 * each record with the local header at its offset. Both a file too short for an end record and one
 * with Zip64 markers give an empty answer with `walked` false, so an empty answer means agreement
 * only when `walked` is true. After a disagreement `names` holds just the entries that came before
 * it.
 */
#include "tools/ziparchive/header_agreement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/ziparchive/shown_name.h"

namespace ruk::ziparchive {
namespace {

constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::size_t kEndRecord = 22;

// Little-endian, from the highest byte down: the bytes 34 12 give 0x1234. At most four bytes fit
// the result.
std::uint32_t Get(const unsigned char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
  // A short read counts as a failure, so the callers never use a buffer filled in part.
  return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Local headers lie close together in archives of many small entries: read them by windows.
class WindowReader {
 public:
  explicit WindowReader(int fd) : fd_(fd), window_(std::size_t{256} << 10) {}
  bool Read(void* into, std::size_t size, std::uint64_t offset) {
    if (size > window_.size()) return ReadAt(fd_, into, size, offset);
    // A miss moves the window to start at the offset asked for, which suits headers read in rising
    // order: after one at 1000, the next at 5000 comes from memory. An offset before the window
    // costs a new read.
    if (offset < at_ || offset + size > at_ + filled_) {
      const ssize_t got = pread(fd_, window_.data(), window_.size(), static_cast<off_t>(offset));
      if (got < 0) return false;
      at_ = offset;
      filled_ = static_cast<std::uint64_t>(got);
      // The file ends before the bytes asked for.
      if (size > filled_) return false;
    }
    std::memcpy(into, window_.data() + (offset - at_), size);
    return true;
  }

 private:
  int fd_;
  std::vector<unsigned char> window_;
  std::uint64_t at_ = 0;
  std::uint64_t filled_ = 0;
};

}  // namespace

std::string CheckHeadersAgree(int fd, std::unordered_set<std::string>* names, bool* walked) {
  *walked = false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < kEndRecord) return "";
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The copy was just written: its end record holds the comment it was given, at the very end.
  const std::uint64_t tail_size = std::min<std::uint64_t>(size, 65535 + kEndRecord);
  std::vector<unsigned char> tail(tail_size);
  if (!ReadAt(fd, tail.data(), tail.size(), size - tail_size)) return "cannot read the new copy";
  std::size_t end = std::string::npos;
  // Backwards from the last place an end record fits: in a tail of 100 bytes the first i is 78.
  // The signature alone may also occur inside a comment, so the record's comment length must reach
  // exactly to the end of the file.
  for (std::size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
    if (std::memcmp(&tail[i], "PK\x05\x06", 4) == 0 &&
        i + kEndRecord + Get(&tail[i + 20], 2) == tail.size()) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return "the new copy has no end record";
  const std::uint32_t directory_size = Get(&tail[end + 12], 4);
  const std::uint32_t directory_offset = Get(&tail[end + 16], 4);
  if (directory_size == 0xffffffff || directory_offset == 0xffffffff) return "";
  *walked = true;
  WindowReader reader(fd);
  std::vector<unsigned char> directory(directory_size);
  if (!ReadAt(fd, directory.data(), directory.size(), directory_offset))
    return "cannot read the new copy's directory";
  for (std::size_t at = 0; at + 46 <= directory.size();) {
    const unsigned char* record = &directory[at];
    if (std::memcmp(record, "PK\x01\x02", 4) != 0) return "the new copy's directory is damaged";
    const std::uint32_t flags = Get(record + 8, 2);
    const std::uint32_t name_size = Get(record + 28, 2);
    const std::size_t record_size = 46 + name_size + Get(record + 30, 2) + Get(record + 32, 2);
    const std::uint32_t local = Get(record + 42, 4);
    if (at + record_size > directory.size()) return "the new copy's directory is damaged";
    const std::string name(reinterpret_cast<const char*>(record + 46), name_size);
    // With this marker the real offset is in the Zip64 extra field: the local header is not
    // compared, but the name still counts as found.
    if (local != 0xffffffff) {
      std::vector<unsigned char> header(30 + name_size);
      // The lengths are compared before the names, as the buffer has room for just the directory's
      // length. The XOR leaves the UTF-8 bit set only where the two flags differ in it.
      if (!reader.Read(header.data(), header.size(), local) ||
          std::memcmp(header.data(), "PK\x03\x04", 4) != 0 || Get(&header[26], 2) != name_size ||
          std::memcmp(&header[30], name.data(), name_size) != 0 ||
          ((Get(&header[6], 2) ^ flags) & kUtf8Flag) != 0)
        return "the entry " + ShownName(name) + " could not be kept exactly as it is stored";
    }
    names->insert(name);
    at += record_size;
  }
  return "";
}

}  // namespace ruk::ziparchive

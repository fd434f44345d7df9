#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ZIP records as stored: little-endian fields read by name, the end record found, the
// central directory walked. Every reader and writer of raw records goes through here.
namespace ruk::tools::ziparchive {

inline std::uint16_t Le16(const char* at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                    static_cast<unsigned char>(at[1]) << 8);
}
inline std::uint32_t Le32(const char* at) {
  return static_cast<std::uint32_t>(Le16(at)) | static_cast<std::uint32_t>(Le16(at + 2)) << 16;
}
inline std::uint64_t Le64(const char* at) {
  return static_cast<std::uint64_t>(Le32(at)) | static_cast<std::uint64_t>(Le32(at + 4)) << 32;
}
inline void PutLe16(char* at, std::uint16_t value) {
  at[0] = static_cast<char>(value & 0xff);
  at[1] = static_cast<char>(value >> 8);
}
inline void PutLe32(char* at, std::uint32_t value) {
  PutLe16(at, static_cast<std::uint16_t>(value & 0xffff));
  PutLe16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

inline constexpr std::uint16_t kDescriptorFlag = 1 << 3;
inline constexpr std::uint16_t kUtf8Flag = 1 << 11;
// A 32-bit field holding this (or a 16-bit one holding 0xffff) is in the Zip64 extra field.
inline constexpr std::uint32_t kZip64Marker = 0xffffffff;
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::string_view kDescriptorSignature{"PK\x07\x08", 4};
// The Zip64 end record's locator, right before the end record when there is one.
inline constexpr std::string_view kZip64LocatorSignature{"PK\x06\x07", 4};
inline constexpr std::size_t kZip64LocatorSize = 20;
// The Zip64 end record the locator points to (its fixed part).
inline constexpr std::string_view kZip64EndSignature{"PK\x06\x06", 4};
inline constexpr std::size_t kZip64EndSize = 56;

// An entry's CRC and sizes as a header or record tells them, any Zip64 field applied.
struct EntrySizes {
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  bool operator==(const EntrySizes&) const = default;
};

// Zip64 fields that no value needs (Info-ZIP's -fz, libarchive's zip64 option) are read as a
// consistency-checking reader reads them: one Zip64 field at most, holding exactly the values
// marked as in it (0xffffffff in their own field), in the order the format gives them; a
// field no value is marked for is not read. Each value found must still fit its own field:
// an archive that needs Zip64 is left to libzip.
struct Zip64Values {
  bool found = false;       // a Zip64 field is there
  std::string_view values;  // its contents
};
// The Zip64 field of an extra field; nullopt when the extra field cannot be walked or holds
// more than one.
std::optional<Zip64Values> FindZip64Field(std::string_view fields);

// Which filling of a reader's window a record view was made from. Debug builds check it on
// every access through the view, so that a view used after its window moved on fails loudly
// instead of reading other bytes; release builds keep nothing.
class WindowStamp {
 public:
  WindowStamp() = default;  // bytes held elsewhere, valid as long as they are
#ifdef NDEBUG
  explicit WindowStamp(const std::uint64_t* /*generation*/) {}
  void Check() const {}
#else
  explicit WindowStamp(const std::uint64_t* generation)
      : generation_(generation), taken_(*generation) {}
  void Check() const {
    if (generation_ != nullptr && *generation_ != taken_) Stale();
  }

 private:
  [[noreturn]] static void Stale();
  const std::uint64_t* generation_ = nullptr;
  std::uint64_t taken_ = 0;
#endif
};

// A local file header: 30 bytes, then the name and the extra field.
struct LocalHeader {
  static constexpr std::size_t kSize = 30;
  static constexpr std::string_view kSignature{"PK\x03\x04", 4};
  const char* at;
  WindowStamp stamp{};
  const char* bytes() const {
    stamp.Check();
    return at;
  }
  bool signed_right() const { return std::string_view(bytes(), 4) == kSignature; }
  std::uint16_t version_needed() const { return Le16(bytes() + 4); }
  std::uint16_t flags() const { return Le16(bytes() + 6); }
  // Method, time and date, as one run of six bytes.
  std::string_view method_time_date() const { return {bytes() + 8, 6}; }
  // CRC, compressed and full size, as one run of twelve bytes.
  std::string_view crc_and_sizes() const { return {bytes() + 14, 12}; }
  std::uint16_t name_size() const { return Le16(bytes() + 26); }
  std::uint16_t extra_size() const { return Le16(bytes() + 28); }
  std::size_t size() const { return kSize + name_size() + extra_size(); }
  // Only where the whole header (size()) is in view.
  std::string_view name() const { return {bytes() + kSize, name_size()}; }
  std::string_view extra() const { return {bytes() + kSize + name_size(), extra_size()}; }
  // Whether the extra field holds a Zip64 field: a data descriptor after the data then holds
  // 8-byte sizes. Only where the whole header is in view.
  bool has_zip64() const;
  // The CRC and sizes, Zip64 field applied where a size is marked as in it (as libzip reads a
  // local header: the full size, or 8 bytes in its place, then the compressed size), where
  // none needs it; nullopt otherwise. Only where the whole header is in view.
  std::optional<EntrySizes> Sizes() const;
};

// A central directory record: 46 bytes, then the name, the extra field and the comment.
struct CentralRecord {
  static constexpr std::size_t kSize = 46;
  static constexpr std::string_view kSignature{"PK\x01\x02", 4};
  static constexpr std::size_t kLocalOffsetAt = 42;
  std::string_view bytes;  // the whole record (or its first kSize bytes)
  WindowStamp stamp{};
  std::string_view checked() const {
    stamp.Check();
    return bytes;
  }
  bool signed_right() const { return checked().substr(0, 4) == kSignature; }
  std::uint8_t made_by_system() const { return static_cast<std::uint8_t>(checked()[5]); }
  std::uint16_t version_needed() const { return Le16(checked().data() + 6); }
  std::uint16_t flags() const { return Le16(checked().data() + 8); }
  std::uint16_t method() const { return Le16(checked().data() + 10); }
  std::uint16_t dos_time() const { return Le16(checked().data() + 12); }
  std::uint16_t dos_date() const { return Le16(checked().data() + 14); }
  std::string_view method_time_date() const { return checked().substr(10, 6); }
  std::uint32_t crc() const { return Le32(checked().data() + 16); }
  std::string_view crc_and_sizes() const { return checked().substr(16, 12); }
  std::uint32_t compressed_size() const { return Le32(checked().data() + 20); }
  std::uint32_t size() const { return Le32(checked().data() + 24); }
  std::uint16_t name_size() const { return Le16(checked().data() + 28); }
  std::uint16_t extra_size() const { return Le16(checked().data() + 30); }
  std::uint16_t comment_size() const { return Le16(checked().data() + 32); }
  std::uint16_t disk_start() const { return Le16(checked().data() + 34); }
  std::uint32_t external_attributes() const { return Le32(checked().data() + 38); }
  std::uint32_t local_offset() const { return Le32(checked().data() + kLocalOffsetAt); }
  // Only where the whole record is in view.
  std::string_view name() const { return checked().substr(kSize, name_size()); }
  std::string_view extra() const { return checked().substr(kSize + name_size(), extra_size()); }
  std::string_view comment() const {
    return checked().substr(kSize + name_size() + extra_size(), comment_size());
  }
  // The sizes and offset with any Zip64 field applied; nullopt when one is missing.
  struct Wide {
    std::uint64_t compressed_size;
    std::uint64_t size;
    std::uint64_t local_offset;
  };
  std::optional<Wide> Widened() const;
  // The same where no value needs Zip64: on the first disk, each value below the marker, and
  // a Zip64 field, where a value is marked as in it, holding exactly the marked values; nullopt
  // otherwise.
  std::optional<Wide> Within32Bits() const;
  EntrySizes Sizes(const Wide& wide) const { return {crc(), wide.compressed_size, wide.size}; }
};

// The end of central directory record: 22 bytes, then the archive comment.
struct EndRecord {
  static constexpr std::size_t kSize = 22;
  static constexpr std::string_view kSignature{"PK\x05\x06", 4};
  static constexpr std::size_t kCommentSizeAt = 20;
  const char* at;
  std::uint16_t disk() const { return Le16(at + 4); }
  std::uint16_t directory_disk() const { return Le16(at + 6); }
  std::uint16_t disk_entries() const { return Le16(at + 8); }
  std::uint16_t entries() const { return Le16(at + 10); }
  std::uint32_t directory_size() const { return Le32(at + 12); }
  std::uint32_t directory_offset() const { return Le32(at + 16); }
  std::uint16_t comment_size() const { return Le16(at + kCommentSizeAt); }
};

// An end record of a single-disk archive, holding `comment`.
std::string EndRecordBytes(std::uint64_t entries, std::uint32_t directory_size,
                           std::uint32_t directory_offset, std::string_view comment);

// Reads a file by position, whatever its own file offset; EINTR and short reads retried.
// Small records that lie close together (local headers of many small entries) are served
// from a window. Positions count from `base`, where the archive starts: the bytes before it
// (a stub its offsets leave out) are not seen.
class PositionalReader {
 public:
  explicit PositionalReader(int fd, std::uint64_t base = 0) : fd_(fd), base_(base) {}
  int fd() const { return fd_; }
  // The file's size from the base now, or nullopt.
  std::optional<std::uint64_t> FileSize() const;
  // Exactly `size` bytes at `offset`; false on an error or the end of the file.
  bool ReadExact(void* into, std::size_t size, std::uint64_t offset) const;
  // At most `size` bytes at `offset`: how many were read, or -1 (errno set).
  long long ReadSome(void* into, std::size_t size, std::uint64_t offset) const;
  // `size` bytes at `offset` through the window, valid until the next call; nullptr past the
  // end of the file or for more than the window holds. Views of records in them take
  // stamp(), so that debug builds catch their use after the next call.
  const char* Window(std::uint64_t offset, std::size_t size);
  WindowStamp stamp() const { return WindowStamp(&generation_); }

 private:
  static constexpr std::size_t kWindow = std::size_t{256} << 10;
  int fd_;
  std::uint64_t base_;
  std::uint64_t generation_ = 0;    // calls of Window so far
  std::unique_ptr<char[]> window_;  // kWindow bytes once used, left unfilled where not read
  std::uint64_t window_at_ = 0;
  std::uint64_t window_filled_ = 0;
};

// The end record found: where it starts and its bytes with the comment.
struct FoundEnd {
  std::uint64_t at = 0;
  std::string bytes;
  EndRecord record() const { return EndRecord{bytes.data()}; }
  std::string_view comment() const { return std::string_view(bytes).substr(EndRecord::kSize); }
};
// The last end record whose comment reaches exactly to the end of a file of `file_size`.
std::optional<FoundEnd> FindEndRecord(const PositionalReader& reader, std::uint64_t file_size);
// Every such record, the last first: a comment may itself hold what looks like one.
std::vector<FoundEnd> FindEndRecords(const PositionalReader& reader, std::uint64_t file_size);

// Where the central directory lies, Zip64 end record applied; nullopt when that record is
// called for and not sound.
struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  bool zip64 = false;
  std::uint64_t ends_at = 0;  // where the directory must end (DirectoryWithin32Bits only)
};
std::optional<DirectoryPlace> LocateDirectory(const PositionalReader& reader, const FoundEnd& end);

// The directory the end record `end` at `end_at` points to where nothing needs Zip64: one
// disk, fewer than 0xffff entries and offset and size below 0xffffffff. It ends right before
// the end record, or, where a Zip64 end record and its locator stand between them (right
// before the locator, of the fixed size), right before that record, which must then say what
// the end record says (where the end record marks a field as in it, its value). nullopt
// otherwise, and when what stands there cannot be read.
std::optional<DirectoryPlace> DirectoryWithin32Bits(const PositionalReader& reader,
                                                    std::uint64_t end_at, const EndRecord& end);

// Calls `visit` with each record of `directory` and its offset in it, in order, until it
// returns false. False when a record is cut short or not signed as one.
bool ForEachCentralRecord(std::string_view directory,
                          const std::function<bool(const CentralRecord&, std::size_t)>& visit);

}  // namespace ruk::tools::ziparchive

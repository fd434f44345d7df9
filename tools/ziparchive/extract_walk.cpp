#include "tools/ziparchive/extract_walk.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>

#include "tools/ziparchive/entry_reader.h"

namespace ruk::tools::ziparchive {
namespace {

constexpr std::uint16_t kExtendedTimestamp = 0x5455;
// Extra fields libzip acts on beyond the time: Zip64, names in UTF-8, WinZip's AES.
constexpr std::uint16_t kActedOn[] = {kZip64ExtraId, 0x7075, 0x6375, 0x9901};
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint16_t kEncryptedFlag = 1;

// Bytes libzip takes as they are: it converts names with others (as CP437), and stops at a
// NUL.
bool PlainText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte != 0 && byte < 0x80;
  });
}

// Well formed to the last byte, and none of the fields libzip acts on. libzip reads a Zip64
// field only for a size or offset at its marker: where none is (`zip64_inert`), the field
// is taken as it is (some archivers write one in every local header).
bool PlainExtra(std::string_view fields, bool zip64_inert = false) {
  while (fields.size() >= 4) {
    const std::uint16_t id = Le16(fields.data());
    const std::uint16_t length = Le16(fields.data() + 2);
    if (length > fields.size() - 4) return false;
    const bool acted_on =
        std::find(std::begin(kActedOn), std::end(kActedOn), id) != std::end(kActedOn);
    if (acted_on && !(zip64_inert && id == kZip64ExtraId)) return false;
    fields.remove_prefix(4 + std::size_t{length});
  }
  return fields.empty();
}

// Neither size of a local header at the Zip64 marker.
bool NoZip64Marker(LocalHeader local) {
  const std::string_view sizes = local.crc_and_sizes().substr(4);
  return Le32(sizes.data()) != kZip64Marker && Le32(sizes.data() + 4) != kZip64Marker;
}

// The methods read here from the stored bytes; others libzip decodes are left to it, and
// those nobody decodes are refused entry by entry alike.
bool MethodReadHere(std::uint16_t method) {
  return MethodDecodedHere(method) || !MethodLeftToLibzip(method);
}

// The time as libzip gives it: the central extended timestamp's, else the DOS time taken as
// local time.
time_t StoredTime(const CentralRecord& record) {
  std::string_view fields = record.extra();
  while (fields.size() >= 4) {
    const std::uint16_t length = Le16(fields.data() + 2);
    if (Le16(fields.data()) == kExtendedTimestamp) {
      if (length >= 5 && (fields[4] & 1) != 0)
        return static_cast<time_t>(static_cast<std::int32_t>(Le32(fields.data() + 5)));
      break;
    }
    fields.remove_prefix(4 + std::size_t{length});
  }
  const std::uint16_t time = record.dos_time();
  const std::uint16_t date = record.dos_date();
  std::tm tm{};
  tm.tm_isdst = -1;
  tm.tm_year = ((date >> 9) & 127) + 1980 - 1900;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = (time >> 11) & 31;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time << 1) & 62;
  return std::mktime(&tm);
}

// The central record's fields libzip compares with the local header's, as it does: the
// sizes and CRC may be zero in a local header followed by a data descriptor.
bool LocalAgrees(const CentralRecord& record, LocalHeader local) {
  if (!local.signed_right() || local.flags() != record.flags() ||
      local.version_needed() > record.version_needed() ||
      local.method_time_date() != record.method_time_date() || local.name() != record.name())
    return false;
  if (local.crc_and_sizes() == record.crc_and_sizes()) return true;
  return (local.flags() & kDescriptorFlag) != 0 &&
         local.crc_and_sizes() == std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0", 12);
}

}  // namespace

bool ExtractWalk::PlainEnd(std::uint64_t file_size, std::uint64_t max_entries, bool* too_many) {
  const std::uint64_t tail_size =
      std::min<std::uint64_t>(file_size, 0xffff + std::uint64_t{EndRecord::kSize});
  std::string tail(tail_size, '\0');
  if (tail_size < EndRecord::kSize ||
      !directory_.ReadExact(tail.data(), tail.size(), file_size - tail_size))
    return false;
  // Exactly one end record, reaching to the end of the file, and nothing like another.
  const std::size_t at = tail.rfind(EndRecord::kSignature);
  if (at == std::string::npos || tail.find(EndRecord::kSignature) != at ||
      at + EndRecord::kSize > tail.size())
    return false;
  const EndRecord end{tail.data() + at};
  if (at + EndRecord::kSize + end.comment_size() != tail.size() || end.disk() != 0 ||
      end.directory_disk() != 0 || end.disk_entries() != end.entries() || end.entries() == 0xffff ||
      end.directory_size() == kZip64Marker || end.directory_offset() == kZip64Marker)
    return false;
  const std::uint64_t end_at = file_size - tail_size + at;
  if (end_at >= kZip64LocatorSize) {
    char locator[4];
    if (!directory_.ReadExact(locator, sizeof locator, end_at - kZip64LocatorSize) ||
        std::string_view(locator, 4) == kZip64LocatorSignature)
      return false;
  }
  directory_at_ = end.directory_offset();
  directory_end_ = directory_at_ + end.directory_size();
  entries_ = end.entries();
  *too_many = entries_ > max_entries;
  return directory_end_ == end_at;
}

// Nothing like an end record in the bytes libzip searches for one (the last ones, as many as
// a comment, the end record and a Zip64 locator before it take), in a file that is not empty.
bool ExtractWalk::NoEndRecord(std::uint64_t file_size) {
  const std::uint64_t searched = std::min<std::uint64_t>(
      file_size, 0xffff + std::uint64_t{EndRecord::kSize} + kZip64LocatorSize);
  std::string tail(searched, '\0');
  return file_size > 0 && directory_.ReadExact(tail.data(), tail.size(), file_size - searched) &&
         tail.find(EndRecord::kSignature) == std::string::npos;
}

bool ExtractWalk::PlainLocal(const CentralRecord& record, std::uint64_t* data_at) {
  const std::uint64_t offset = record.local_offset();
  const char* head = file_.Window(offset, LocalHeader::kSize);
  if (head == nullptr) return false;
  const std::size_t size = LocalHeader{head, file_.stamp()}.size();
  head = file_.Window(offset, size);
  if (head == nullptr) return false;
  const LocalHeader local{head, file_.stamp()};
  if (!LocalAgrees(record, local) || !PlainExtra(local.extra(), NoZip64Marker(local))) return false;
  *data_at = offset + size;
  return true;
}

std::optional<std::uint64_t> ExtractWalk::Record(std::uint64_t at, EntryInfo* entry, bool judge) {
  if (at >= directory_end_ || directory_end_ - at < CentralRecord::kSize) return std::nullopt;
  const char* head = directory_.Window(at, CentralRecord::kSize);
  if (head == nullptr) return std::nullopt;
  // The sizes are taken before the whole record is asked for, which may move the window.
  const CentralRecord fixed{std::string_view(head, CentralRecord::kSize), directory_.stamp()};
  const std::size_t size =
      CentralRecord::kSize + fixed.name_size() + fixed.extra_size() + fixed.comment_size();
  if (size > directory_end_ - at) return std::nullopt;
  head = directory_.Window(at, size);
  if (head == nullptr) return std::nullopt;
  const CentralRecord record{std::string_view(head, size), directory_.stamp()};
  if (judge && (!record.signed_right() || record.disk_start() != 0 ||
                record.compressed_size() == kZip64Marker || record.size() == kZip64Marker ||
                record.local_offset() == kZip64Marker || record.method() == kAesMethod ||
                !MethodReadHere(record.method()) || !PlainText(record.name()) ||
                !PlainText(record.comment()) || !PlainExtra(record.extra())))
    return std::nullopt;
  std::uint64_t data_at = 0;
  if (!PlainLocal(record, &data_at)) return std::nullopt;
  if (judge) {
    // In order and apart, and before the directory.
    if (record.local_offset() < span_end_ || record.compressed_size() > directory_at_ ||
        data_at > directory_at_ - record.compressed_size())
      return std::nullopt;
    span_end_ = data_at + record.compressed_size();
  }
  entry->name.assign(record.name());
  entry->raw_name = entry->name;
  entry->method = record.method();
  entry->flags = record.flags();
  entry->encrypted = (record.flags() & kEncryptedFlag) != 0;
  entry->size = record.size();
  entry->compressed_size = record.compressed_size();
  entry->crc = record.crc();
  entry->opsys = record.made_by_system();
  entry->attributes = record.external_attributes();
  entry->mtime = StoredTime(record);
  entry->data_offset = data_at;
  return at + size;
}

ExtractWalk::Verdict ExtractWalk::Judge(std::uint64_t max_entries) {
  const std::optional<std::uint64_t> file_size = directory_.FileSize();
  bool too_many = false;
  if (!file_size) return Verdict::kLibzip;
  if (!PlainEnd(*file_size, max_entries, &too_many))
    return NoEndRecord(*file_size) ? Verdict::kNoEnd : Verdict::kLibzip;
  if (too_many) return Verdict::kTooMany;
  EntryInfo entry;
  std::uint64_t at = directory_at_;
  for (std::uint64_t i = 0; i < entries_; ++i) {
    const std::optional<std::uint64_t> next = Record(at, &entry, true);
    if (!next) return Verdict::kLibzip;
    at = *next;
  }
  if (at != directory_end_) return Verdict::kLibzip;
  next_ = directory_at_;
  return Verdict::kWalked;
}

bool ExtractWalk::Next(EntryInfo* entry) {
  if (read_ >= entries_) return false;
  const std::optional<std::uint64_t> next = Record(next_, entry, false);
  if (!next) return false;
  next_ = *next;
  ++read_;
  return true;
}

}  // namespace ruk::tools::ziparchive

/*
 * Finds an archive's end record in the file's tail, works out from it where the central directory
 * lies, and walks the records there. Two levels of strictness run side by side: LocateDirectory
 * and Widened take Zip64 values as stored, while DirectoryWithin32Bits, Within32Bits and Sizes
 * also demand that the values fit 32-bit fields and the structures agree. File reads go through
 * PositionalReader, whose offsets count from `base_`; its one window buffer is reused, so a
 * pointer into it lasts only until the next Window call.
 */
#include "tools/ziparchive/zip_records.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ruk::tools::ziparchive {
#ifndef NDEBUG
void WindowStamp::Stale() {
  std::fputs("record view used after its reader's window moved on\n", stderr);
  std::abort();
}
#endif

// Gives the record's own values when none is marked, without looking at the extra fields. A marked
// value must come from a Zip64 field: none there, or one too short, gives nullopt.
std::optional<CentralRecord::Wide> CentralRecord::Widened() const {
  Wide wide{compressed_size(), size(), local_offset()};
  const bool wide_size = size() == kZip64Marker;
  const bool wide_compressed = compressed_size() == kZip64Marker;
  const bool wide_offset = local_offset() == kZip64Marker;
  if (!wide_size && !wide_compressed && !wide_offset) return wide;
  std::string_view fields = extra();
  while (fields.size() >= 4) {
    const std::uint16_t id = Le16(fields.data());
    const std::uint16_t length = Le16(fields.data() + 2);
    if (length > fields.size() - 4) return std::nullopt;
    if (id == kZip64ExtraId) {
      // Only the fields marked in the record are there, in this order.
      std::string_view values = fields.substr(4, length);
      // With size and offset marked but not the compressed size, the first 8 bytes are the size
      // and the next 8 the offset.
      for (auto [marked, into] :
           {std::pair{wide_size, &wide.size}, std::pair{wide_compressed, &wide.compressed_size},
            std::pair{wide_offset, &wide.local_offset}}) {
        if (!marked) continue;
        if (values.size() < 8) return std::nullopt;
        *into = Le64(values.data());
        values.remove_prefix(8);
      }
      // The first Zip64 field decides; later fields and surplus bytes in this one go unread.
      return wide;
    }
    fields.remove_prefix(4 + std::size_t{length});
  }
  return std::nullopt;
}

// Nullopt means a field running past the end or a second Zip64 field; having none is a result with
// `found` false. The walk goes on after a match so that both are still noticed behind it.
std::optional<Zip64Values> FindZip64Field(std::string_view fields) {
  Zip64Values found;
  while (fields.size() >= 4) {
    const std::uint16_t id = Le16(fields.data());
    const std::size_t length = Le16(fields.data() + 2);
    if (length > fields.size() - 4) return std::nullopt;
    if (id == kZip64ExtraId) {
      if (found.found) return std::nullopt;
      found = {true, fields.substr(4, length)};
    }
    fields.remove_prefix(4 + length);
  }
  return found;
}

// Malformed extra fields answer false too, just like a missing Zip64 field.
bool LocalHeader::has_zip64() const {
  const std::optional<Zip64Values> field = FindZip64Field(extra());
  return field && field->found;
}

std::optional<EntrySizes> LocalHeader::Sizes() const {
  const std::string_view stored = crc_and_sizes();
  EntrySizes sizes{Le32(stored.data()), Le32(stored.data() + 4), Le32(stored.data() + 8)};
  const bool wide_size = sizes.size == kZip64Marker;
  const bool wide_compressed = sizes.compressed == kZip64Marker;
  const std::optional<Zip64Values> field = FindZip64Field(extra());
  // Checked before the markers, so malformed extra fields are refused even when the 32-bit sizes
  // suffice.
  if (!field) return std::nullopt;
  if (!wide_size && !wide_compressed) return sizes;
  // The size comes first in the field, so a marked compressed size sits at byte 8 and needs all 16
  // bytes, even when the size itself is unmarked.
  if (!field->found || field->values.size() != (wide_compressed ? 16U : 8U)) return std::nullopt;
  if (wide_size) sizes.size = Le64(field->values.data());
  if (wide_compressed) sizes.compressed = Le64(field->values.data() + 8);
  if (sizes.size >= kZip64Marker || sizes.compressed >= kZip64Marker) return std::nullopt;
  return sizes;
}

std::optional<CentralRecord::Wide> CentralRecord::Within32Bits() const {
  const std::optional<Zip64Values> field = FindZip64Field(extra());
  // A marked disk start would add a value to the field that neither the count below nor Widened
  // allows for.
  if (!field || disk_start() == 0xffff) return std::nullopt;
  const std::size_t marked = std::size_t{size() == kZip64Marker} +
                             std::size_t{compressed_size() == kZip64Marker} +
                             std::size_t{local_offset() == kZip64Marker};
  // The length must match exactly: two marked values need 16 bytes, no more and no less.
  if (marked > 0 && (!field->found || field->values.size() != 8 * marked)) return std::nullopt;
  std::optional<Wide> wide = Widened();
  if (!wide || wide->size >= kZip64Marker || wide->compressed_size >= kZip64Marker ||
      wide->local_offset >= kZip64Marker)
    return std::nullopt;
  return wide;
}

namespace {

// Whether a field of the end record holds `value`, or marks it as in the Zip64 end record.
bool SaysOrMarks(std::uint64_t field, std::uint64_t marker, std::uint64_t value) {
  return field == value || field == marker;
}

}  // namespace

// Accepts two layouts: no Zip64 locator before the end record, whose own values then count, or a
// Zip64 end record, its locator and the end record back to back and in agreement. A failed read
// gives nullopt as well.
std::optional<DirectoryPlace> DirectoryWithin32Bits(const PositionalReader& reader,
                                                    std::uint64_t end_at, const EndRecord& end) {
  if (end.disk() != 0 || end.directory_disk() != 0) return std::nullopt;
  DirectoryPlace place{end.directory_offset(), end.directory_size(), end.entries(), false, end_at};
  char locator[kZip64LocatorSize];
  bool located = false;
  if (end_at >= kZip64LocatorSize) {
    if (!reader.ReadExact(locator, sizeof locator, end_at - kZip64LocatorSize)) return std::nullopt;
    located = std::string_view(locator, 4) == kZip64LocatorSignature;
  }
  if (!located) {
    // Exactly 65535 entries are refused here, since that count cannot be told from the marker.
    if (end.disk_entries() != end.entries() || place.entries >= 0xffff ||
        place.size >= kZip64Marker || place.offset >= kZip64Marker)
      return std::nullopt;
    return place;
  }
  const std::uint64_t locator_at = end_at - kZip64LocatorSize;
  if (locator_at < kZip64EndSize || Le32(locator + 4) != 0 || Le32(locator + 16) != 1 ||
      Le64(locator + 8) != locator_at - kZip64EndSize)
    return std::nullopt;
  char wide[kZip64EndSize];
  // The directory now has to end before the Zip64 end record, not before the plain one.
  place.ends_at = locator_at - kZip64EndSize;
  place.zip64 = true;
  // The record's stored size leaves out its 4-byte signature and the 8-byte size field itself,
  // hence the 12.
  if (!reader.ReadExact(wide, sizeof wide, place.ends_at) ||
      std::string_view(wide, 4) != kZip64EndSignature || Le64(wide + 4) != kZip64EndSize - 12 ||
      Le32(wide + 16) != 0 || Le32(wide + 20) != 0 || Le64(wide + 24) != Le64(wide + 32))
    return std::nullopt;
  place.entries = Le64(wide + 32);
  place.size = Le64(wide + 40);
  place.offset = Le64(wide + 48);
  if (place.entries >= 0xffff || place.size >= kZip64Marker || place.offset >= kZip64Marker ||
      !SaysOrMarks(end.disk_entries(), 0xffff, place.entries) ||
      !SaysOrMarks(end.entries(), 0xffff, place.entries) ||
      !SaysOrMarks(end.directory_size(), kZip64Marker, place.size) ||
      !SaysOrMarks(end.directory_offset(), kZip64Marker, place.offset))
    return std::nullopt;
  return place;
}

std::string EndRecordBytes(std::uint64_t entries, std::uint32_t directory_size,
                           std::uint32_t directory_offset, std::string_view comment) {
  std::string record(EndRecord::kSize, '\0');
  record.replace(0, 4, EndRecord::kSignature);
  // The casts cut silently, 65536 becoming 0, so entries and comment size must not exceed 65535.
  // Both disk numbers stay 0 from the fill.
  PutLe16(&record[8], static_cast<std::uint16_t>(entries));
  PutLe16(&record[10], static_cast<std::uint16_t>(entries));
  PutLe32(&record[12], directory_size);
  PutLe32(&record[16], directory_offset);
  PutLe16(&record[EndRecord::kCommentSizeAt], static_cast<std::uint16_t>(comment.size()));
  record += comment;
  return record;
}

std::optional<std::uint64_t> PositionalReader::FileSize() const {
  struct stat st {};
  // A file shorter than `base_` is refused, as the unsigned subtraction would wrap.
  if (fstat(fd_, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < base_) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size) - base_;
}

long long PositionalReader::ReadSome(void* into, std::size_t size, std::uint64_t offset) const {
  for (;;) {
    // pread leaves the descriptor's own position alone. It may return fewer bytes than asked, 0 at
    // the end of the file, or -1 with errno set.
    const ssize_t got = pread(fd_, into, size, static_cast<off_t>(base_ + offset));
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

bool PositionalReader::ReadExact(void* into, std::size_t size, std::uint64_t offset) const {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const long long got = ReadSome(bytes, size, offset);
    // The end of the file counts as failure too; `into` may then be partly filled.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

const char* PositionalReader::Window(std::uint64_t offset, std::size_t size) {
  // Counted even when the bytes are already in the buffer or the call fails, so an earlier view
  // never outlives a call by luck.
  ++generation_;
  if (size > kWindow) return nullptr;
  if (offset < window_at_ || offset + size > window_at_ + window_filled_) {
    if (!window_) window_ = std::make_unique_for_overwrite<char[]>(kWindow);
    // Fills the whole window from `offset` on, so that reads moving forward are mostly served from
    // memory.
    const long long got = ReadSome(window_.get(), kWindow, offset);
    if (got < 0) return nullptr;
    window_at_ = offset;
    // Near the end of the file the window is shorter; it is kept even if this request does not fit
    // in it.
    window_filled_ = static_cast<std::uint64_t>(got);
    if (size > window_filled_) return nullptr;
  }
  return window_.get() + (offset - window_at_);
}

std::vector<FoundEnd> FindEndRecords(const PositionalReader& reader, std::uint64_t file_size) {
  std::vector<FoundEnd> found;
  // A comment holds at most 65535 bytes, so an end record cannot start earlier than this tail.
  const std::uint64_t tail_size =
      std::min<std::uint64_t>(file_size, 0xffff + std::uint64_t{EndRecord::kSize});
  if (tail_size < EndRecord::kSize) return found;
  std::string tail(tail_size, '\0');
  if (!reader.ReadExact(tail.data(), tail.size(), file_size - tail_size)) return found;
  // Runs from the last possible start down to 0, so the record nearest the end of the file comes
  // first.
  for (std::size_t i = tail.size() - EndRecord::kSize + 1; i-- > 0;) {
    if (std::string_view(tail).substr(i, 4) != EndRecord::kSignature) continue;
    // The comment must end exactly where the file does, which passes over most chance signatures
    // inside a comment. An archive with bytes after its comment yields no record here.
    if (i + EndRecord::kSize + Le16(&tail[i + EndRecord::kCommentSizeAt]) != tail.size()) continue;
    found.push_back({file_size - tail_size + i, tail.substr(i)});
  }
  return found;
}

std::optional<FoundEnd> FindEndRecord(const PositionalReader& reader, std::uint64_t file_size) {
  std::vector<FoundEnd> found = FindEndRecords(reader, file_size);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

// Without a readable locator the end record's values are returned, markers included; a locator
// that leads to no Zip64 end record gives nullopt. Nothing is checked against the file's size, so
// that is left to the caller.
std::optional<DirectoryPlace> LocateDirectory(const PositionalReader& reader, const FoundEnd& end) {
  const EndRecord record = end.record();
  DirectoryPlace place{record.directory_offset(), record.directory_size(), record.entries(), false};
  char locator[kZip64LocatorSize];
  if (end.at < kZip64LocatorSize ||
      !reader.ReadExact(locator, sizeof locator, end.at - kZip64LocatorSize) ||
      std::string_view(locator, 4) != kZip64LocatorSignature)
    return place;
  char wide[kZip64EndSize];
  if (!reader.ReadExact(wide, sizeof wide, Le64(locator + 8)) ||
      std::string_view(wide, 4) != kZip64EndSignature)
    return std::nullopt;
  place.entries = Le64(wide + 32);
  place.size = Le64(wide + 40);
  place.offset = Le64(wide + 48);
  place.zip64 = true;
  return place;
}

// False means a malformed or cut-off record, by which time the records before it have been
// visited. A visitor that stops the walk still gets true, and the bytes behind that point go
// unchecked.
bool ForEachCentralRecord(std::string_view directory,
                          const std::function<bool(const CentralRecord&, std::size_t)>& visit) {
  for (std::size_t at = 0; at < directory.size();) {
    const std::string_view rest = directory.substr(at);
    if (rest.size() < CentralRecord::kSize || rest.substr(0, 4) != CentralRecord::kSignature)
      return false;
    // This view runs to the end of the directory; only its fixed fields are used, to learn where
    // the record ends.
    const CentralRecord head{rest};
    const std::size_t record_size =
        CentralRecord::kSize + head.name_size() + head.extra_size() + head.comment_size();
    if (record_size > rest.size()) return false;
    if (!visit(CentralRecord{rest.substr(0, record_size)}, at)) return true;
    at += record_size;
  }
  return true;
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/original_check.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace ruk::tools::ziparchive {
namespace {

using Verdict = CheckedOriginal::Verdict;

// Extra fields whose names or comments a reader puts in place of the stored ones.
constexpr std::uint16_t kUnicodePathId = 0x7075;
constexpr std::uint16_t kUnicodeCommentId = 0x6375;

// Whether an extra field is made of whole fields (a few zero bytes of padding may end it) and
// holds none of the Unicode name or comment fields.
bool PlainExtra(std::string_view fields) {
  while (fields.size() >= 4) {
    const std::uint16_t id = Le16(fields.data());
    const std::size_t length = Le16(fields.data() + 2);
    if (length > fields.size() - 4 || id == kUnicodePathId || id == kUnicodeCommentId) return false;
    fields.remove_prefix(4 + length);
  }
  return std::all_of(fields.begin(), fields.end(), [](char c) { return c == 0; });
}

bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0xf0 && lead < 0xf5) {
      length = 4;
      code = lead & 0x07U;
    } else if (lead >= 0xe0) {
      length = lead < 0xf0 ? 3 : 0;
      code = lead & 0x0fU;
    } else if (lead >= 0xc2) {
      length = 2;
      code = lead & 0x1fU;
    } else if (lead >= 0x80) {
      length = 0;
    }
    if (length == 0 || text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0U) != 0x80) return false;
      code = code << 6 | (next & 0x3fU);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10ffff ||
        (code >= 0xd800 && code <= 0xdfff))
      return false;
    i += length;
  }
  return true;
}

bool Ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Names are compared as stored; a reader converts the ones that are neither ASCII nor UTF-8,
// so those are not judged here.
bool NameJudgedHere(const CentralRecord& record) {
  const std::string_view name = record.name();
  if (name.empty()) return false;
  if ((record.flags() & kUtf8Flag) != 0) {
    const std::string_view comment =
        record.bytes.substr(CentralRecord::kSize + name.size() + record.extra_size());
    return ValidUtf8(name) && ValidUtf8(comment);
  }
  return Ascii(name) || ValidUtf8(name);
}

// Every name once: an open-addressed table of record numbers, made once for the directory.
class NameTable {
 public:
  explicit NameTable(std::size_t count) : slots_(std::bit_ceil(count * 2 + 2), 0) {}
  // False when `name` is there already.
  template <typename NameOf>
  bool Insert(std::string_view name, std::uint32_t number, const NameOf& name_of) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(name)&mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        slots_[at] = number + 1;
        return true;
      }
      if (name_of(slots_[at] - 1) == name) return false;
    }
  }

 private:
  std::vector<std::uint32_t> slots_;
};

bool HasZip64Field(std::string_view fields) {
  while (fields.size() >= 4) {
    if (Le16(fields.data()) == kZip64ExtraId) return true;
    const std::size_t length = Le16(fields.data() + 2);
    if (length > fields.size() - 4) return false;
    fields.remove_prefix(4 + length);
  }
  return false;
}

// Whether the CRC and sizes agree as a consistency-checking reader demands: the same, or
// before a data descriptor all left zero (or the full size all ones).
bool StrictlyAgree(const LocalHeader& local, const CentralRecord& record) {
  const std::string_view stored = local.crc_and_sizes();
  if (stored == record.crc_and_sizes()) return true;
  if ((local.flags() & kDescriptorFlag) == 0) return false;
  return Le32(stored.data()) == 0 && Le32(stored.data() + 4) == 0 &&
         (Le32(stored.data() + 8) == 0 || Le32(stored.data() + 8) == kZip64Marker);
}

// Whether the data descriptor after the entry's data holds the central record's CRC and sizes.
bool DescriptorAgrees(PositionalReader& reader, std::uint64_t at, const CentralRecord& record) {
  const char* descriptor = reader.Window(at, 12);
  if (descriptor == nullptr) return false;
  const bool signed_one = std::string_view(descriptor, 4) == kDescriptorSignature;
  // A signed one is asked for whole, which may move the window: only the new view is read.
  if (signed_one) descriptor = reader.Window(at, 16);
  if (descriptor == nullptr) return false;
  return std::string_view(descriptor + (signed_one ? 4 : 0), 12) == record.crc_and_sizes();
}

CheckedOriginal Judged(Verdict verdict, std::string failure = {}) {
  CheckedOriginal checked;
  checked.verdict = verdict;
  checked.failure = std::move(failure);
  return checked;
}

constexpr const char* kDamaged = "damaged or inconsistent archive";

// The archive's last bytes, which hold its end record.
struct Tail {
  std::string bytes;      // the last 64 KiB and an end record's length, or the whole file
  std::uint64_t at = 0;   // where they begin in the file
  std::size_t found = 0;  // where the end record begins in them
  EndRecord end() const { return EndRecord{bytes.data() + found}; }
  std::uint64_t end_at() const { return at + found; }
};

// The end record: exactly one in the last 64 KiB, its comment within the file (anything after
// it is left out of the new copy). Nothing when it is so, else the judgment.
std::optional<CheckedOriginal> FindTheEndRecord(PositionalReader& reader, std::uint64_t file_size,
                                                Tail* tail) {
  const std::uint64_t tail_size =
      std::min<std::uint64_t>(file_size, 0xffff + std::uint64_t{EndRecord::kSize});
  if (tail_size < EndRecord::kSize) return Judged(Verdict::kUndecided);
  tail->bytes.resize(tail_size);
  tail->at = file_size - tail_size;
  if (!reader.ReadExact(tail->bytes.data(), tail->bytes.size(), tail->at))
    return Judged(Verdict::kUndecided);
  const std::string_view bytes(tail->bytes);
  // The last signature with room for a whole record after it, then any other before it.
  const std::size_t found = bytes.rfind(EndRecord::kSignature, bytes.size() - EndRecord::kSize);
  if (found != std::string::npos && found > 0 &&
      bytes.rfind(EndRecord::kSignature, found - 1) != std::string::npos)
    return Judged(Verdict::kUndecided);
  if (found == std::string::npos) {
    return tail_size == file_size ? Judged(Verdict::kDamaged, "not a ZIP archive")
                                  : Judged(Verdict::kUndecided);
  }
  tail->found = found;
  if (found + EndRecord::kSize + tail->end().comment_size() > bytes.size())
    return Judged(Verdict::kDamaged, kDamaged);
  return std::nullopt;
}

// The end record of a single-disk archive without Zip64, its directory right before it.
// Nothing when it is so, else the judgment.
std::optional<CheckedOriginal> CheckEndRecord(PositionalReader& reader, const Tail& tail) {
  const EndRecord end = tail.end();
  const std::uint16_t count = end.entries();
  if (end.disk() != 0 || end.directory_disk() != 0 || end.disk_entries() != count ||
      count == 0xffff || end.directory_size() == kZip64Marker ||
      end.directory_offset() == kZip64Marker)
    return Judged(Verdict::kUndecided);
  if (tail.end_at() >= kZip64LocatorSize) {
    char locator[4];
    if (!reader.ReadExact(locator, sizeof locator, tail.end_at() - kZip64LocatorSize) ||
        std::string_view(locator, 4) == kZip64LocatorSignature)
      return Judged(Verdict::kUndecided);
  }
  if (std::uint64_t{end.directory_offset()} + end.directory_size() != tail.end_at())
    return Judged(Verdict::kDamaged, kDamaged);
  return std::nullopt;
}

// The directory's bytes and the comment into `checked`; false when they cannot be read.
bool ReadDirectory(PositionalReader& reader, const Tail& tail, CheckedOriginal* checked) {
  const EndRecord end = tail.end();
  StoredDirectory& directory = checked->directory;
  directory.offset = end.directory_offset();
  directory.bytes.resize(end.directory_size());
  // The directory usually lies within the tail already read.
  if (directory.offset >= tail.at) {
    directory.bytes.assign(tail.bytes, directory.offset - tail.at, directory.bytes.size());
  } else if (!reader.ReadExact(directory.bytes.data(), directory.bytes.size(), directory.offset)) {
    return false;
  }
  checked->comment.assign(tail.bytes, tail.found + EndRecord::kSize, end.comment_size());
  return true;
}

// A central record's own fields: no Zip64, no other disk, a name judged here, no more records
// than the end record tells (`one_too_many`).
Verdict CheckRecordFields(const CentralRecord& record, bool one_too_many) {
  if (record.disk_start() != 0 || record.compressed_size() == kZip64Marker ||
      record.size() == kZip64Marker || record.local_offset() == kZip64Marker ||
      !PlainExtra(record.extra()) || !NameJudgedHere(record) || one_too_many)
    return one_too_many ? Verdict::kDamaged : Verdict::kUndecided;
  return Verdict::kSound;
}

// The local header a record names, and its data, before the directory at `directory_at` and
// agreeing with the record.
Verdict CheckLocalHeader(PositionalReader& reader, const CentralRecord& record,
                         std::uint64_t directory_at) {
  // The entry lies before the directory, as far as its record tells.
  const std::uint64_t offset = record.local_offset();
  if (offset + LocalHeader::kSize + record.name_size() + record.compressed_size() > directory_at)
    return Verdict::kDamaged;
  const char* head = reader.Window(offset, LocalHeader::kSize);
  const char* whole_header =
      head == nullptr ? nullptr : reader.Window(offset, LocalHeader{head, reader.stamp()}.size());
  if (whole_header == nullptr) return Verdict::kDamaged;
  const LocalHeader local{whole_header, reader.stamp()};
  const std::string_view local_name = local.name();
  const std::string_view local_extra = local.extra();
  const std::uint64_t data_end = offset + local.size() + record.compressed_size();
  // Sizes in a Zip64 field, and what a reader accepts but a copy made here would not show
  // sound: left to the reader.
  if (HasZip64Field(local_extra) || Le32(local.crc_and_sizes().data() + 4) == kZip64Marker ||
      ((local.flags() ^ record.flags()) & kUtf8Flag) != 0 || !PlainExtra(local_extra) ||
      data_end > directory_at)
    return local.signed_right() ? Verdict::kUndecided : Verdict::kDamaged;
  if (!local.signed_right() || local.version_needed() > record.version_needed() ||
      local.method_time_date() != record.method_time_date() || local_name != record.name() ||
      !SizesAgree(local, record) ||
      (!StrictlyAgree(local, record) && !DescriptorAgrees(reader, data_end, record)))
    return Verdict::kDamaged;
  return Verdict::kSound;
}

// Every record of the directory read into `directory`, in one walk, and the local header each
// names: sound, damaged or undecided.
Verdict CheckEveryEntry(PositionalReader& reader, std::uint16_t count, StoredDirectory& directory) {
  directory.starts.reserve(count);
  NameTable names(count);
  const auto name_of = [&directory](std::uint32_t number) { return directory.View(number).name(); };
  Verdict verdict = Verdict::kSound;
  const bool whole =
      ForEachCentralRecord(directory.bytes, [&](const CentralRecord& record, std::size_t at) {
        verdict = CheckRecordFields(record, directory.starts.size() >= count);
        if (verdict != Verdict::kSound) return false;
        const auto number = static_cast<std::uint32_t>(directory.starts.size());
        directory.starts.push_back(at);
        if (!names.Insert(record.name(), number, name_of)) {
          verdict = Verdict::kUndecided;  // told by the reader in its own words
          return false;
        }
        verdict = CheckLocalHeader(reader, record, directory.offset);
        return verdict == Verdict::kSound;
      });
  if (!whole || (verdict == Verdict::kSound && directory.starts.size() != count))
    return Verdict::kDamaged;
  return verdict;
}

}  // namespace

CheckedOriginal CheckOriginal(
    PositionalReader& reader, std::uint64_t file_size,
    const std::function<void(std::uint64_t entries_end)>& directory_read) {
  Tail tail;
  if (std::optional<CheckedOriginal> judged = FindTheEndRecord(reader, file_size, &tail))
    return std::move(*judged);
  if (std::optional<CheckedOriginal> judged = CheckEndRecord(reader, tail))
    return std::move(*judged);
  CheckedOriginal checked;
  if (!ReadDirectory(reader, tail, &checked)) return Judged(Verdict::kUndecided);
  if (directory_read) directory_read(checked.directory.offset);
  const Verdict verdict = CheckEveryEntry(reader, tail.end().entries(), checked.directory);
  if (verdict != Verdict::kSound)
    return Judged(verdict, verdict == Verdict::kDamaged ? kDamaged : "");
  checked.directory.found = true;
  checked.verdict = Verdict::kSound;
  return checked;
}

}  // namespace ruk::tools::ziparchive

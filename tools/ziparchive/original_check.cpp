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

// Whether the CRC and sizes agree as a consistency-checking reader demands: the same, or
// before a data descriptor all left zero (or the full size all ones).
bool StrictlyAgree(const LocalHeader& local, const EntrySizes& central) {
  const std::optional<EntrySizes> stored = local.Sizes();
  if (stored && *stored == central) return true;
  if ((local.flags() & kDescriptorFlag) == 0) return false;
  // Unknown sizes, the full one all ones, without a Zip64 field.
  const std::optional<Zip64Values> zip64 = FindZip64Field(local.extra());
  if (!stored)
    return zip64 && !zip64->found && local.crc_and_sizes().substr(0, 8) == std::string(8, '\0');
  return stored->crc == 0 && stored->compressed == 0 && stored->size == 0;
}

// Whether the data descriptor after the entry's data holds the central record's CRC and sizes
// (8 bytes each after a local header with a Zip64 field).
bool DescriptorAgrees(PositionalReader& reader, std::uint64_t at, const EntrySizes& central,
                      bool wide) {
  const std::size_t size = wide ? 20 : 12;
  const char* descriptor = reader.Window(at, size);
  if (descriptor == nullptr) return false;
  const bool signed_one = std::string_view(descriptor, 4) == kDescriptorSignature;
  // A signed one is asked for whole, which may move the window: only the new view is read.
  if (signed_one) descriptor = reader.Window(at, size + 4);
  if (descriptor == nullptr) return false;
  const char* values = descriptor + (signed_one ? 4 : 0);
  const EntrySizes found = wide ? EntrySizes{Le32(values), Le64(values + 4), Le64(values + 12)}
                                : EntrySizes{Le32(values), Le32(values + 4), Le32(values + 8)};
  return found == central;
}

CheckedOriginal Judged(Verdict verdict, std::string failure = {}) {
  CheckedOriginal checked;
  checked.verdict = verdict;
  checked.failure = {0, std::move(failure)};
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

// The directory of a single-disk archive that needs no Zip64, right before its end record (or
// before a Zip64 end record that says what it says), into `place`. Nothing when it is so,
// else the judgment.
std::optional<CheckedOriginal> CheckEndRecord(PositionalReader& reader, const Tail& tail,
                                              DirectoryPlace* place) {
  const std::optional<DirectoryPlace> found =
      DirectoryWithin32Bits(reader, tail.end_at(), tail.end());
  if (!found) return Judged(Verdict::kUndecided);
  if (found->offset + found->size != found->ends_at) return Judged(Verdict::kDamaged, kDamaged);
  *place = *found;
  return std::nullopt;
}

// The directory's bytes and the comment into `checked`; false when they cannot be read.
bool ReadDirectory(PositionalReader& reader, const Tail& tail, const DirectoryPlace& place,
                   CheckedOriginal* checked) {
  const EndRecord end = tail.end();
  StoredDirectory& directory = checked->directory;
  directory.offset = place.offset;
  directory.end_at = tail.end_at();
  directory.bytes.resize(place.size);
  // The directory usually lies within the tail already read.
  if (directory.offset >= tail.at) {
    directory.bytes.assign(tail.bytes, directory.offset - tail.at, directory.bytes.size());
  } else if (!reader.ReadExact(directory.bytes.data(), directory.bytes.size(), directory.offset)) {
    return false;
  }
  checked->comment.assign(tail.bytes, tail.found + EndRecord::kSize, end.comment_size());
  return true;
}

// Whether a stored entry (not encrypted) is given two sizes, which its bytes cannot both be:
// so is a Zip64 size 4 GiB out.
bool StoredSizesDiffer(const CentralRecord& record) {
  constexpr std::uint16_t kStored = 0;
  constexpr std::uint16_t kEncryptedFlag = 1;
  const std::optional<CentralRecord::Wide> wide = record.Widened();
  return record.method() == kStored && (record.flags() & kEncryptedFlag) == 0 && wide &&
         wide->size != wide->compressed_size;
}

// A central record's own fields: no value that needs Zip64, no other disk, a name judged here,
// no more records than the end record tells (`one_too_many`), a stored entry's sizes alike.
Verdict CheckRecordFields(const CentralRecord& record, bool one_too_many) {
  if (StoredSizesDiffer(record)) return Verdict::kDamaged;
  if (record.disk_start() != 0 || !record.Within32Bits() || !PlainExtra(record.extra()) ||
      !NameJudgedHere(record) || one_too_many)
    return one_too_many ? Verdict::kDamaged : Verdict::kUndecided;
  return Verdict::kSound;
}

// The local header a record names, and its data, before the directory at `directory_at` and
// agreeing with the record.
Verdict CheckLocalHeader(PositionalReader& reader, const CentralRecord& record,
                         std::uint64_t directory_at) {
  const std::optional<CentralRecord::Wide> wide = record.Within32Bits();
  if (!wide) return Verdict::kUndecided;
  const EntrySizes sizes = record.Sizes(*wide);
  // The entry lies before the directory, as far as its record tells.
  const std::uint64_t offset = wide->local_offset;
  if (offset + LocalHeader::kSize + record.name_size() + sizes.compressed > directory_at)
    return Verdict::kDamaged;
  const char* head = reader.Window(offset, LocalHeader::kSize);
  const char* whole_header =
      head == nullptr ? nullptr : reader.Window(offset, LocalHeader{head, reader.stamp()}.size());
  if (whole_header == nullptr) return Verdict::kDamaged;
  const LocalHeader local{whole_header, reader.stamp()};
  const std::string_view local_name = local.name();
  const std::string_view local_extra = local.extra();
  const std::uint64_t data_end = offset + local.size() + sizes.compressed;
  // Sizes that need a Zip64 field (or a field not read as a reader reads it), and what a reader
  // accepts but a copy made here would not show sound: left to the reader.
  const std::optional<Zip64Values> zip64 = FindZip64Field(local_extra);
  if (!zip64 || (!local.Sizes() && zip64->found) ||
      ((local.flags() ^ record.flags()) & kUtf8Flag) != 0 || !PlainExtra(local_extra) ||
      data_end > directory_at)
    return local.signed_right() ? Verdict::kUndecided : Verdict::kDamaged;
  if (!local.signed_right() || !VersionsAgree(local, record) ||
      local.method_time_date() != record.method_time_date() || local_name != record.name() ||
      !SizesAgree(local, record))
    return Verdict::kDamaged;
  // After a header with a Zip64 field the descriptor holds 8-byte sizes; one that does not
  // agree so (a writer may give 4-byte ones there) is left to the reader.
  if (!StrictlyAgree(local, sizes) && !DescriptorAgrees(reader, data_end, sizes, zip64->found))
    return zip64->found ? Verdict::kUndecided : Verdict::kDamaged;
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
  DirectoryPlace place;
  if (std::optional<CheckedOriginal> judged = CheckEndRecord(reader, tail, &place))
    return std::move(*judged);
  CheckedOriginal checked;
  if (!ReadDirectory(reader, tail, place, &checked)) return Judged(Verdict::kUndecided);
  if (directory_read) directory_read(checked.directory.offset);
  const Verdict verdict =
      CheckEveryEntry(reader, static_cast<std::uint16_t>(place.entries), checked.directory);
  if (verdict != Verdict::kSound)
    return Judged(verdict, verdict == Verdict::kDamaged ? kDamaged : "");
  checked.directory.found = true;
  checked.verdict = Verdict::kSound;
  return checked;
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/archive_start.h"

#include <optional>
#include <string_view>
#include <vector>

#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

bool SignedAt(const PositionalReader& reader, std::uint64_t at, std::string_view signature) {
  char bytes[4];
  return reader.ReadExact(bytes, sizeof bytes, at) && std::string_view(bytes, 4) == signature;
}

// Where the directory lies and where it should end: the end record's own fields, or the Zip64
// end record's when a locator stands before it. The Zip64 end record is looked for where the
// locator says and, when it is not there, right before the locator (of the fixed size, as
// every archiver writes it); `shift` is then the distance between the two.
struct Declared {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t ends_at = 0;       // where the directory must end
  std::uint64_t record_shift = 0;  // the Zip64 end record's distance from its declared place
  bool zip64 = false;
};

std::optional<Declared> DeclaredDirectory(const PositionalReader& reader, const FoundEnd& end) {
  const EndRecord record = end.record();
  Declared declared{record.directory_offset(), record.directory_size(), end.at, 0, false};
  char locator[kZip64LocatorSize];
  if (end.at < kZip64LocatorSize ||
      !reader.ReadExact(locator, sizeof locator, end.at - kZip64LocatorSize) ||
      std::string_view(locator, 4) != kZip64LocatorSignature)
    return declared;
  const std::uint64_t locator_at = end.at - kZip64LocatorSize;
  const std::uint64_t named = Le64(locator + 8);
  if (SignedAt(reader, named, kZip64EndSignature) || locator_at < kZip64EndSize)
    return std::nullopt;
  const std::uint64_t wide_at = locator_at - kZip64EndSize;
  char wide[kZip64EndSize];
  if (wide_at <= named || !reader.ReadExact(wide, sizeof wide, wide_at) ||
      std::string_view(wide, 4) != kZip64EndSignature || Le64(wide + 4) != kZip64EndSize - 12)
    return std::nullopt;
  return Declared{Le64(wide + 48), Le64(wide + 40), wide_at, wide_at - named, true};
}

}  // namespace

std::uint64_t UnadjustedPrefix(int fd) {
  const PositionalReader reader(fd);
  const std::optional<std::uint64_t> file_size = reader.FileSize();
  if (!file_size) return 0;
  const std::optional<FoundEnd> end = FindEndRecord(reader, *file_size);
  if (!end) return 0;
  const std::optional<Declared> declared = DeclaredDirectory(reader, *end);
  if (!declared || declared->size == 0 || declared->offset > declared->ends_at ||
      declared->size >= declared->ends_at - declared->offset)
    return 0;
  const std::uint64_t shift = declared->ends_at - declared->offset - declared->size;
  // One shift for every offset: the Zip64 end record's must be the directory's.
  if (declared->zip64 && declared->record_shift != shift) return 0;
  if (SignedAt(reader, declared->offset, CentralRecord::kSignature) ||
      !SignedAt(reader, declared->offset + shift, CentralRecord::kSignature))
    return 0;
  return shift;
}

namespace {

// The bytes before an archive without entries whose end record says its (empty) directory is
// further up: nothing there to find a directory by, and nothing else it could stand for.
std::uint64_t BeforeAnEmptyArchive(const PositionalReader& reader, const FoundEnd& end) {
  const EndRecord record = end.record();
  char locator[4];
  if (record.entries() != 0 || record.disk_entries() != 0 || record.directory_size() != 0 ||
      record.directory_offset() >= end.at ||
      (end.at >= kZip64LocatorSize &&
       (!reader.ReadExact(locator, sizeof locator, end.at - kZip64LocatorSize) ||
        std::string_view(locator, 4) == kZip64LocatorSignature)))
    return 0;
  return end.at - record.directory_offset();
}

}  // namespace

std::uint64_t UnambiguousPrefix(int fd) {
  const PositionalReader reader(fd);
  const std::optional<std::uint64_t> file_size = reader.FileSize();
  if (!file_size) return 0;
  const std::vector<FoundEnd> ends = FindEndRecords(reader, *file_size);
  if (ends.empty()) return 0;
  const std::uint64_t empty = ends.size() == 1 ? BeforeAnEmptyArchive(reader, ends.front()) : 0;
  const std::uint64_t shift = empty != 0 ? empty : UnadjustedPrefix(fd);
  if (shift == 0) return 0;
  // The first is the one the shift was found through.
  for (std::size_t i = 1; i < ends.size(); ++i) {
    const std::optional<DirectoryPlace> place = LocateDirectory(reader, ends[i]);
    if (!place || (place->size > 0 && SignedAt(reader, place->offset, CentralRecord::kSignature)))
      return 0;
  }
  return shift;
}

}  // namespace ruk::tools::ziparchive

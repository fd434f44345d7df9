#include "tools/ziparchive/copy_check.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <unordered_set>
#include <utility>

#include "tools/ziparchive/archive_file.h"
#include "tools/ziparchive/archive_source.h"
#include "tools/ziparchive/shown_name.h"

namespace ruk::tools::ziparchive {
namespace {

// Where an entry's bytes end (local header, data and any descriptor), when its local header
// agrees with its central record as a consistency-checking reader demands; 0 otherwise.
std::uint64_t AgreedEnd(const CentralRecord& record, PositionalReader& reader) {
  const std::optional<CentralRecord::Wide> wide = record.Within32Bits();
  if (!wide) return 0;
  const std::uint64_t offset = wide->local_offset;
  const char* at = reader.Window(offset, LocalHeader::kSize);
  const char* whole =
      at == nullptr ? nullptr : reader.Window(offset, LocalHeader{at, reader.stamp()}.size());
  if (whole == nullptr) return 0;
  const LocalHeader local{whole, reader.stamp()};
  if (!local.signed_right() || !VersionsAgree(local, record) ||
      local.method_time_date() != record.method_time_date() ||
      local.name_size() != record.name_size() || local.name() != record.name() ||
      ((local.flags() ^ record.flags()) & kUtf8Flag) != 0)
    return 0;
  if (!SizesAgree(local, record)) return 0;
  std::uint64_t end = offset + local.size() + wide->compressed_size;
  const std::uint64_t values = local.has_zip64() ? 20U : 12U;
  // The header's window may move on from here.
  if ((record.flags() & kDescriptorFlag) != 0) {
    const char* descriptor = reader.Window(end, 4);
    if (descriptor == nullptr) return 0;
    end += (std::string_view(descriptor, 4) == kDescriptorSignature ? 4U : 0U) + values;
  }
  return end;
}

// Whether every central record names the same file, with the same UTF-8 flag, as the local
// header it points to. The failure is the first disagreement. The names found
// go to `names`; `walked` tells whether the directory could be walked here at all (a Zip64
// directory is left to libzip).
base::Result<void> CheckHeadersAgree(int fd, std::uint64_t base,
                                     std::unordered_set<std::string>* names, bool* walked) {
  *walked = false;
  PositionalReader reader(fd, base);
  const std::optional<std::uint64_t> size = reader.FileSize();
  if (!size || *size < EndRecord::kSize) return {};
  // The copy was just written: its end record holds the comment it was given, at the very end.
  const std::optional<FoundEnd> end = FindEndRecord(reader, *size);
  if (!end) return base::Failure{0, "the new copy has no end record"};
  const EndRecord record = end->record();
  if (record.directory_size() == kZip64Marker || record.directory_offset() == kZip64Marker)
    return {};
  *walked = true;
  std::string directory(record.directory_size(), '\0');
  if (!reader.ReadExact(directory.data(), directory.size(), record.directory_offset()))
    return base::Failure{0, "cannot read the new copy's directory"};
  std::string refusal;
  const bool whole = ForEachCentralRecord(directory, [&](const CentralRecord& central,
                                                         std::size_t) {
    const std::string name(central.name());
    if (central.local_offset() != kZip64Marker) {
      const char* at =
          reader.Window(central.local_offset(), LocalHeader::kSize + central.name_size());
      const LocalHeader local{at, reader.stamp()};
      if (at == nullptr || !local.signed_right() || local.name_size() != central.name_size() ||
          local.name() != central.name() || ((local.flags() ^ central.flags()) & kUtf8Flag) != 0) {
        refusal = "the entry " + ShownName(name) + " could not be kept exactly as it is stored";
        return false;
      }
    }
    names->insert(name);
    return true;
  });
  if (!refusal.empty()) return base::Failure{0, std::move(refusal)};
  if (!whole) return base::Failure{0, "the new copy's directory is damaged"};
  return {};
}

// Whether record `index` of the copy is what the rewrite asked for: an original record not
// replaced byte for byte (its local header offset aside when the entry was moved past the kept
// bytes, `kept_in_place` false), a replaced or added one written anew under its name.
bool RecordAsAsked(const Rewrite& rewrite, std::size_t index, const CentralRecord& record,
                   bool kept_in_place) {
  const StoredDirectory& original = *rewrite.original;
  if (index >= original.count())
    return !kept_in_place && record.name() == rewrite.added[index - original.count()];
  const CentralRecord old = original.View(index);
  if (rewrite.replaced[index]) return !kept_in_place && record.name() == old.name();
  constexpr std::size_t kOffsetAt = CentralRecord::kLocalOffsetAt;
  constexpr std::size_t kAfterOffset = kOffsetAt + 4;
  return record.bytes.substr(0, kOffsetAt) == old.bytes.substr(0, kOffsetAt) &&
         record.bytes.substr(kAfterOffset) == old.bytes.substr(kAfterOffset) &&
         (!kept_in_place || record.local_offset() == old.local_offset());
}

}  // namespace

bool SizesAgree(const LocalHeader& local, const CentralRecord& record) {
  const std::optional<CentralRecord::Wide> wide = record.Within32Bits();
  if (!wide) return false;
  const EntrySizes central = record.Sizes(*wide);
  const std::optional<EntrySizes> stored = local.Sizes();
  if (stored && *stored == central) return true;
  if ((local.flags() & kDescriptorFlag) == 0) return false;
  // The descriptor holds the values; a header may still carry some of them, or mark the size
  // unknown (all ones, without a Zip64 field).
  if (!stored) {
    const std::optional<Zip64Values> zip64 = FindZip64Field(local.extra());
    return zip64 && !zip64->found && Le32(local.crc_and_sizes().data()) == 0 &&
           Le32(local.crc_and_sizes().data() + 4) == 0;
  }
  return (stored->crc == 0 || stored->crc == central.crc) &&
         (stored->compressed == 0 || stored->compressed == central.compressed) &&
         (stored->size == 0 || stored->size == central.size);
}

bool VersionsAgree(const LocalHeader& local, const CentralRecord& record) {
  constexpr std::uint16_t kZip64Version = 45;
  return local.version_needed() <= record.version_needed() ||
         (local.version_needed() <= kZip64Version && local.has_zip64());
}

std::string_view StoredDirectory::Record(std::size_t index) const {
  const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : bytes.size();
  return std::string_view(bytes).substr(starts[index], end - starts[index]);
}

StoredDirectory ReadStoredDirectory(int fd, const std::string& comment, std::uint64_t base) {
  StoredDirectory directory;
  const PositionalReader reader(fd, base);
  const std::optional<std::uint64_t> size = reader.FileSize();
  if (!size || *size < EndRecord::kSize + comment.size()) return directory;
  const std::uint64_t end_at = *size - EndRecord::kSize - comment.size();
  std::string end(EndRecord::kSize + comment.size(), '\0');
  if (!reader.ReadExact(end.data(), end.size(), end_at)) return directory;
  const EndRecord record{end.data()};
  if (std::string_view(end).substr(0, 4) != EndRecord::kSignature ||
      record.comment_size() != comment.size() ||
      std::string_view(end).substr(EndRecord::kSize) != comment)
    return directory;
  const std::optional<DirectoryPlace> place = DirectoryWithin32Bits(reader, end_at, record);
  if (!place || place->offset + place->size != place->ends_at) return directory;
  const std::uint64_t count = place->entries;
  directory.bytes.resize(place->size);
  if (!reader.ReadExact(directory.bytes.data(), directory.bytes.size(), place->offset))
    return directory;
  bool plain = true;
  const bool whole =
      ForEachCentralRecord(directory.bytes, [&](const CentralRecord& central, std::size_t at) {
        plain = central.disk_start() == 0 && central.Within32Bits().has_value();
        if (plain) directory.starts.push_back(at);
        return plain;
      });
  if (!whole || !plain) {
    directory.starts.clear();
    return directory;
  }
  directory.offset = place->offset;
  directory.end_at = end_at;
  directory.found = directory.count() == count;
  return directory;
}

bool CopyMatchesOriginal(int fd, std::uint64_t kept_bytes, const Rewrite& rewrite) {
  const StoredDirectory& original = *rewrite.original;
  if (!original.found || rewrite.replaced.size() != original.count()) return false;
  const StoredDirectory copy = ReadStoredDirectory(fd, rewrite.comment, rewrite.base);
  if (!copy.found || copy.count() != original.count() + rewrite.added.size()) return false;
  PositionalReader reader(fd, rewrite.base);
  // The entries written anew follow the kept bytes one after another, in directory order.
  std::uint64_t written_end = kept_bytes;
  for (std::size_t i = 0; i < copy.count(); ++i) {
    const CentralRecord record = copy.View(i);
    const std::uint64_t offset = record.Within32Bits()->local_offset;
    const bool kept_in_place = offset < kept_bytes;
    if (!RecordAsAsked(rewrite, i, record, kept_in_place)) return false;
    const std::uint64_t end = AgreedEnd(record, reader);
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

base::Result<void> CheckCopyInFull(int fd, const std::vector<std::string>& names,
                                   std::uint64_t base) {
  std::unordered_set<std::string> present;
  bool walked = false;
  if (base::Result<void> agreed = CheckHeadersAgree(fd, base, &present, &walked); !agreed)
    return agreed;
  // libzip's own consistency check too: some entries it copies come out unreadable to it.
  {
    const int copy = dup(fd);
    if (copy < 0) return base::ErrnoFailure(errno, "cannot check the new copy");
    ArchiveFile reader;
    reader.set_start(base);
    base::Result<void> adopted = reader.Adopt(copy);
    base::Result<zip_source_t*> source =
        adopted ? MakeSource(reader) : base::Result<zip_source_t*>(std::move(adopted).failure());
    if (!source)
      return base::Failure{source.failure().errno_value,
                           "cannot check the new copy: " + source.failure().words};
    zip_error_t error;
    libzip::zip_error_init(&error);
    const ZipArchive written = OpenArchive(*source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    libzip::zip_error_fini(&error);
    if (!written)
      return base::Failure{0, "the new copy would not be a sound archive (the archive is damaged)"};
    const zip_int64_t count = walked ? 0 : libzip::zip_get_num_entries(written.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name =
          libzip::zip_get_name(written.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name != nullptr) present.insert(name);
    }
  }
  for (const std::string& name : names) {
    if (!present.contains(name))
      return base::Failure{
          0, "an entry's name (" + ShownName(name) + ") cannot be kept as it is stored"};
  }
  return {};
}

}  // namespace ruk::tools::ziparchive

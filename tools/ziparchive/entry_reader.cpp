#include "tools/ziparchive/entry_reader.h"

#include <zlib.h>

#include <optional>
#include <span>
#include <string>

#include "tools/ziparchive/methods/dispatch.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

// A central directory larger than this is not read here for the bits.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{512} << 20;

}  // namespace

bool MethodExtracted(zip_uint16_t method) {
  return methods::DecodesMethod(method) || zip_compression_method_supported(method, 0) != 0;
}

EntryFlags::EntryFlags(int fd, zip_t* archive) {
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  PositionalReader reader(fd);
  const std::optional<std::uint64_t> size = reader.FileSize();
  if (!size || entries < 0) return;
  // The directory libzip reads: the last end record whose directory holds its entries.
  for (const FoundEnd& end : FindEndRecords(reader, *size)) {
    const std::optional<DirectoryPlace> place = LocateDirectory(reader, end);
    if (!place || place->entries != static_cast<std::uint64_t>(entries) ||
        place->size > kMaxDirectoryBytes || place->offset > *size ||
        place->size > *size - place->offset)
      continue;
    std::string directory(place->size, '\0');
    if (!reader.ReadExact(directory.data(), directory.size(), place->offset)) continue;
    flags_.clear();
    methods_.clear();
    const bool whole =
        ForEachCentralRecord(directory, [&](const CentralRecord& record, std::size_t) {
          flags_.push_back(record.flags());
          methods_.push_back(record.method());
          return true;
        });
    if (whole && flags_.size() == static_cast<std::size_t>(entries)) return;
  }
  flags_.clear();
  methods_.clear();
}

std::uint16_t EntryFlags::Of(zip_uint64_t index, zip_uint16_t method) const {
  // The record must be the entry libzip knows under that index.
  if (index >= flags_.size() || methods_[index] != method) return 0;
  return flags_[index];
}

// The stored bytes of an entry through this program's decoder of its method.
class EntryReader::Raw : public methods::RawInput {
 public:
  explicit Raw(zip_file_t* file) : file_(file) {}
  std::ptrdiff_t Read(std::span<std::uint8_t> out) override {
    const zip_int64_t got = zip_fread(file_, out.data(), out.size());
    return got < 0 ? -1 : static_cast<std::ptrdiff_t>(got);
  }

  zip_file_t* file_;
  std::unique_ptr<methods::Decoder> decoder;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  bool ended = false;
};

EntryReader::EntryReader(zip_t* archive, zip_uint64_t index, const zip_stat_t& st,
                         std::uint16_t flags)
    : archive_(archive), index_(index), st_(st), flags_(flags) {}

EntryReader::~EntryReader() {
  raw_.reset();
  if (file_ != nullptr) zip_fclose(file_);
}

bool EntryReader::Open(std::string* failure) {
  const bool own = (st_.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                   methods::DecodesMethod(static_cast<std::uint16_t>(st_.comp_method));
  file_ = zip_fopen_index(archive_, index_, own ? ZIP_FL_COMPRESSED : 0);
  if (file_ == nullptr) {
    *failure = std::string("cannot read it: ") + zip_strerror(archive_);
    return false;
  }
  if (!own) return true;
  raw_ = std::make_unique<Raw>(file_);
  methods::EntryParameters entry;
  entry.method = static_cast<std::uint16_t>(st_.comp_method);
  entry.flags = flags_;
  entry.compressed_size = st_.comp_size;
  entry.uncompressed_size = st_.size;
  raw_->decoder = methods::MakeDecoder(*raw_, entry);
  return true;
}

zip_int64_t EntryReader::Read(void* data, zip_uint64_t size, std::string* failure) {
  if (!raw_) {
    const zip_int64_t got = zip_fread(file_, data, size);
    if (got < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(file_));
      *failure = code == ZIP_ER_READ || code == ZIP_ER_SEEK
                     ? std::string("cannot read it: ") + zip_file_strerror(file_)
                     : std::string("damaged data, skipped");
    }
    return got;
  }
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t produced = 0;
  methods::DecodeStatus status = methods::DecodeStatus::kEnd;
  while (!raw_->ended && produced == 0) {
    status = raw_->decoder->Decode(std::span(bytes, size), &produced);
    if (status == methods::DecodeStatus::kEnd) {
      raw_->ended = true;
    } else if (status != methods::DecodeStatus::kMore) {
      break;
    } else if (produced == 0 && size == 0) {
      return 0;
    }
  }
  switch (status) {
    case methods::DecodeStatus::kDamaged:
      *failure = "damaged data, skipped";
      return -1;
    case methods::DecodeStatus::kDictionaryTooLarge:
      *failure = "dictionary too large, skipped";
      return -1;
    case methods::DecodeStatus::kReadError:
      *failure = std::string("cannot read it: ") + zip_file_strerror(file_);
      return -1;
    case methods::DecodeStatus::kMore:
    case methods::DecodeStatus::kEnd:
      break;
  }
  if (produced > 0) {
    raw_->crc = crc32(raw_->crc, bytes, static_cast<uInt>(produced));
    raw_->total += produced;
    return static_cast<zip_int64_t>(produced);
  }
  // A stream that ends before the declared size is as damaged as one with the wrong CRC.
  if (raw_->total != st_.size || ((st_.valid & ZIP_STAT_CRC) != 0 && raw_->crc != st_.crc)) {
    *failure = "damaged data, skipped";
    return -1;
  }
  return 0;
}

}  // namespace ruk::tools::ziparchive

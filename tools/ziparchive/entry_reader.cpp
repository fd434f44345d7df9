#include "tools/ziparchive/entry_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/ziparchive/libzip_calls.h"
#include "tools/ziparchive/methods/bzip2_decoder.h"
#include "tools/ziparchive/methods/dispatch.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

// A central directory larger than this is not read here for the bits.
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{512} << 20;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kBzip2 = 12;
// Stored bytes up to this many at a time come through the reader's window, where the entries
// around them already are; larger reads go straight into the caller's buffer.
constexpr std::size_t kWindowRead = std::size_t{16} << 10;
// The compressed bytes an inflation reads at a time.
constexpr std::size_t kInflateInput = std::size_t{64} << 10;

using methods::DecodeStatus;

// Stored bytes as they are.
class StoredCopy : public methods::Decoder {
 public:
  explicit StoredCopy(methods::RawInput& input) : input_(input) {}
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override {
    *produced = 0;
    if (out.empty()) return DecodeStatus::kMore;
    const std::ptrdiff_t got = input_.Read(out);
    if (got < 0) return DecodeStatus::kReadError;
    *produced = static_cast<std::size_t>(got);
    return got == 0 ? DecodeStatus::kEnd : DecodeStatus::kMore;
  }

 private:
  methods::RawInput& input_;
};

// A raw deflate stream through zlib; what follows its end in the entry is not read.
class Inflation : public methods::Decoder {
 public:
  Inflation(methods::RawInput& input, std::uint64_t compressed_size)
      : input_(input),
        buffer_(static_cast<std::size_t>(
            std::clamp<std::uint64_t>(compressed_size, 1, kInflateInput))) {
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
  }
  Inflation(const Inflation&) = delete;
  Inflation& operator=(const Inflation&) = delete;
  ~Inflation() override {
    if (ready_) inflateEnd(&stream_);
  }

  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override {
    *produced = 0;
    if (!ready_) return DecodeStatus::kDamaged;
    const std::size_t room = std::min<std::size_t>(out.size(), UINT_MAX);
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(room);
    for (;;) {
      if (stream_.avail_in == 0 && !input_ended_ && !Refill()) return DecodeStatus::kReadError;
      const int status = inflate(&stream_, Z_NO_FLUSH);
      *produced = room - stream_.avail_out;
      if (status == Z_STREAM_END) return DecodeStatus::kEnd;
      if (status != Z_OK && status != Z_BUF_ERROR) return DecodeStatus::kDamaged;
      if (stream_.avail_out == 0) return DecodeStatus::kMore;
      // Cut short: no input left and the stream not ended.
      if (stream_.avail_in == 0 && input_ended_) return DecodeStatus::kDamaged;
    }
  }

 private:
  bool Refill() {
    const std::ptrdiff_t got =
        input_.Read(std::span(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
    if (got < 0) return false;
    input_ended_ = got == 0;
    stream_.next_in = reinterpret_cast<Bytef*>(buffer_.data());
    stream_.avail_in = static_cast<uInt>(got);
    return true;
  }

  methods::RawInput& input_;
  std::vector<char> buffer_;
  z_stream stream_{};
  bool ready_ = false;
  bool input_ended_ = false;
};

}  // namespace

bool MethodDecodedHere(std::uint16_t method) {
  return method == kStored || method == kDeflated || method == kBzip2 ||
         methods::DecodesMethod(method);
}

bool MethodLeftToLibzip(std::uint16_t /*method*/) {
  // libzip's decoders are stored, deflate, bzip2, LZMA, XZ and Zstandard, as built; all are
  // decoded here whatever libzip was built with.
  return false;
}

bool MethodExtracted(zip_uint16_t method) {
  return methods::DecodesMethod(method) || libzip::zip_compression_method_supported(method, 0) != 0;
}

EntryFlags::EntryFlags(int fd, zip_t* archive, std::uint64_t base) {
  const zip_int64_t entries = libzip::zip_get_num_entries(archive, 0);
  PositionalReader reader(fd, base);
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

// The stored bytes of an entry, from libzip or from the file, through the decoder of its
// method; the size and CRC of what it yields.
class EntryReader::Raw : public methods::RawInput {
 public:
  explicit Raw(zip_file_t* file) : file_(file) {}
  Raw(PositionalReader& stored, const EntryInfo& entry)
      : stored_(&stored), at_(entry.data_offset), left_(entry.compressed_size) {}

  std::ptrdiff_t Read(std::span<std::uint8_t> out) override {
    if (file_ != nullptr) {
      const zip_int64_t got = libzip::zip_fread(file_, out.data(), out.size());
      return got < 0 ? -1 : static_cast<std::ptrdiff_t>(got);
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    if (want == 0) return 0;
    long long got = 0;
    if (want <= kWindowRead) {
      const char* at = stored_->Window(at_, want);
      if (at == nullptr) return -1;
      std::memcpy(out.data(), at, want);
      got = static_cast<long long>(want);
    } else {
      got = stored_->ReadSome(out.data(), want, at_);
      if (got <= 0) return -1;  // the file ends before the entry does
    }
    at_ += static_cast<std::uint64_t>(got);
    left_ -= static_cast<std::uint64_t>(got);
    return static_cast<std::ptrdiff_t>(got);
  }

  zip_file_t* file_ = nullptr;
  PositionalReader* stored_ = nullptr;
  std::uint64_t at_ = 0;
  std::uint64_t left_ = 0;
  std::unique_ptr<methods::Decoder> decoder;
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t total = 0;
  bool ended = false;
};

EntryReader::EntryReader(zip_t* archive, zip_uint64_t index, const EntryInfo& entry)
    : archive_(archive), index_(index), entry_(entry) {}

EntryReader::EntryReader(PositionalReader& file, const EntryInfo& entry)
    : stored_(&file), entry_(entry) {}

EntryReader::~EntryReader() {
  raw_.reset();
  if (file_ != nullptr) libzip::zip_fclose(file_);
}

base::Result<void> EntryReader::Open() {
  methods::EntryParameters entry;
  entry.method = entry_.method;
  entry.flags = entry_.flags;
  entry.compressed_size = entry_.compressed_size;
  entry.uncompressed_size = entry_.size;
  if (stored_ != nullptr) {
    raw_ = std::make_unique<Raw>(*stored_, entry_);
    if (entry_.method == kStored)
      raw_->decoder = std::make_unique<StoredCopy>(*raw_);
    else if (entry_.method == kDeflated)
      raw_->decoder = std::make_unique<Inflation>(*raw_, entry_.compressed_size);
    else if (entry_.method == kBzip2)
      raw_->decoder = methods::MakeBzip2Decoder(*raw_, entry);
    else
      raw_->decoder = methods::MakeDecoder(*raw_, entry);
    return Decodable();
  }
  const bool own = methods::DecodesMethod(entry_.method);
  file_ = libzip::zip_fopen_index(archive_, index_, own ? ZIP_FL_COMPRESSED : 0);
  if (file_ == nullptr)
    return base::Failure{0, std::string("cannot read it: ") + libzip::zip_strerror(archive_)};
  if (!own) return {};
  raw_ = std::make_unique<Raw>(file_);
  raw_->decoder = methods::MakeDecoder(*raw_, entry);
  return Decodable();
}

base::Result<void> EntryReader::Decodable() const {
  // Every method is known by now: what is missing is the library that decodes it.
  if (raw_->decoder) return {};
  return base::Failure{0, "the library of its method cannot be loaded, skipped"};
}

base::Result<std::uint64_t> EntryReader::ReadThroughLibzip(void* data, zip_uint64_t size) {
  const zip_int64_t got = libzip::zip_fread(file_, data, size);
  if (got >= 0) return static_cast<std::uint64_t>(got);
  const int code = libzip::zip_error_code_zip(libzip::zip_file_get_error(file_));
  if (code == ZIP_ER_READ || code == ZIP_ER_SEEK)
    return base::Failure{0, std::string("cannot read it: ") + libzip::zip_file_strerror(file_)};
  return base::Failure{0, DamagedFailure("")};
}

std::string EntryReader::DamagedFailure(const std::string& reason) {
  return reason.empty() ? "damaged data, skipped" : "damaged data, skipped: " + reason;
}

base::Failure EntryReader::ReadFailure() const {
  if (file_ != nullptr)
    return {0, std::string("cannot read it: ") + libzip::zip_file_strerror(file_)};
  const int error_number = errno;
  return {error_number, std::string("cannot read it: ") +
                            (error_number != 0 ? std::strerror(error_number) : "the file ends")};
}

base::Result<std::uint64_t> EntryReader::Read(void* data, zip_uint64_t size) {
  if (!raw_) return ReadThroughLibzip(data, size);
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t produced = 0;
  DecodeStatus status = DecodeStatus::kEnd;
  while (!raw_->ended && produced == 0) {
    status = raw_->decoder->Decode(std::span(bytes, size), &produced);
    if (status == DecodeStatus::kEnd) {
      raw_->ended = true;
    } else if (status != DecodeStatus::kMore) {
      break;
    } else if (produced == 0 && size == 0) {
      return std::uint64_t{0};
    }
  }
  if (status != DecodeStatus::kMore && status != DecodeStatus::kEnd) return DecodeFailure(status);
  if (produced > 0) {
    raw_->crc = crc32(raw_->crc, bytes, static_cast<uInt>(produced));
    raw_->total += produced;
    return static_cast<std::uint64_t>(produced);
  }
  if (raw_->total != entry_.size || raw_->crc != entry_.crc) return base::Failure{0, EndFailure()};
  return std::uint64_t{0};
}

base::Failure EntryReader::DecodeFailure(DecodeStatus status) const {
  switch (status) {
    case DecodeStatus::kDamaged:
      // bzip2's lines are those of libzip, which reads it where this walk does not.
      if (entry_.method == kBzip2 && raw_->decoder->reason() == methods::kBzip2PastDeclaredSize)
        return {0, "holds more data than its declared size"};
      return {0,
              DamagedFailure(methods::DecodesMethod(entry_.method) ? raw_->decoder->reason() : "")};
    case DecodeStatus::kDictionaryTooLarge:
      return {0, "dictionary too large, skipped"};
    case DecodeStatus::kReadError:
      return ReadFailure();
    case DecodeStatus::kMore:
    case DecodeStatus::kEnd:
      break;
  }
  return {0, DamagedFailure("")};
}

std::string EntryReader::EndFailure() const {
  if (entry_.method == kBzip2 && raw_->total < entry_.size)
    return "holds less data than its declared size";
  // A stream that ends before the declared size is as damaged as one with the wrong CRC. Where
  // libzip may read the entry instead (stored, deflated), its line says no more.
  const char* reason = !methods::DecodesMethod(entry_.method) ? ""
                       : raw_->total != entry_.size ? "stream ends before its declared size"
                                                    : "CRC does not match";
  return DamagedFailure(reason);
}

}  // namespace ruk::tools::ziparchive

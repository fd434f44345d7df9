// PPMd entries, decoded by libarchive's ZIP reader: the entry's raw bytes are handed to it
// behind a local header made here, as a one-entry archive read as a stream. libarchive is
// loaded at the first such entry, not at start-up: with the libraries it brings it doubled the
// unarchiver's start-up time and resident memory, for a method few archives use.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/ziparchive/methods/library_decoders.h"

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::uint16_t kPpmdMethod = 98;
constexpr std::size_t kChunk = std::size_t{64} << 10;
// A size equal to this value counts as not fitting, since in a 32-bit field it means that the
// Zip64 field holds the size.
constexpr std::uint32_t kNoSize = 0xffffffff;

// Appends the lowest bytes of value, low byte first as ZIP stores its numbers: 98 in two bytes
// becomes 0x62, 0x00.
void Put(std::string& to, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A local header for the entry: no CRC (the caller checks it), the sizes in a Zip64 field
// when they do not fit.
std::string LocalHeader(const EntryParameters& entry) {
  const bool wide = entry.compressed_size >= kNoSize || entry.uncompressed_size >= kNoSize;
  std::string header;
  Put(header, 0x04034b50, 4);
  Put(header, wide ? 45 : 63, 2);
  Put(header, 0, 2);  // flags
  Put(header, kPpmdMethod, 2);
  Put(header, 0, 4);  // time and date
  Put(header, 0, 4);  // CRC
  Put(header, wide ? kNoSize : entry.compressed_size, 4);
  Put(header, wide ? kNoSize : entry.uncompressed_size, 4);
  Put(header, 1, 2);              // name length
  Put(header, wide ? 20 : 0, 2);  // extra field length
  header.push_back('e');
  if (wide) {
    Put(header, 0x0001, 2);
    Put(header, 16, 2);
    // The uncompressed size goes first. The two sizes make the 16 bytes announced, or 20 with the
    // field's own id and length.
    Put(header, entry.uncompressed_size, 8);
    Put(header, entry.compressed_size, 8);
  }
  return header;
}

// The libarchive functions used here, loaded once; null when the library cannot be loaded.
struct Libarchive {
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_support_format_zip_streamable) support_format_zip_streamable;
  decltype(&archive_read_set_format_option) set_format_option;
  decltype(&archive_read_open) open;
  decltype(&archive_read_next_header) next_header;
  decltype(&archive_read_data) read_data;
  decltype(&archive_read_free) free;
};

template <typename Function>
bool Load(void* library, const char* name, Function* into) {
  *into = reinterpret_cast<Function>(dlsym(library, name));
  return *into != nullptr;
}

const Libarchive* LoadLibarchive() {
  static const std::optional<Libarchive> loaded = []() -> std::optional<Libarchive> {
    // Never closed: the functions stay in use until the process ends.
    void* library = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    Libarchive functions{};
    if (library == nullptr || !Load(library, "archive_read_new", &functions.read_new) ||
        !Load(library, "archive_read_support_format_zip_streamable",
              &functions.support_format_zip_streamable) ||
        !Load(library, "archive_read_set_format_option", &functions.set_format_option) ||
        !Load(library, "archive_read_open", &functions.open) ||
        !Load(library, "archive_read_next_header", &functions.next_header) ||
        !Load(library, "archive_read_data", &functions.read_data) ||
        !Load(library, "archive_read_free", &functions.free))
      return std::nullopt;
    return functions;
  }();
  return loaded ? &*loaded : nullptr;
}

class PpmdDecoder : public Decoder {
 public:
  PpmdDecoder(const Libarchive& library, RawInput& input, const EntryParameters& entry,
              std::uint64_t memory_cap)
      : library_(library), input_(input), remaining_(entry.uncompressed_size), chunk_(kChunk) {
    // The model's order, memory size and restoration method come first: the memory is
    // known before libarchive allocates it.
    std::array<std::uint8_t, 2> parameters{};
    std::size_t got = 0;
    while (got < parameters.size()) {
      const std::ptrdiff_t read = input_.Read(std::span(parameters).subspan(got));
      if (read < 0) {
        state_ = DecodeStatus::kReadError;
        return;
      }
      if (read == 0) break;
      got += static_cast<std::size_t>(read);
    }
    if (got < parameters.size()) {
      SetReason("stream ends inside its parameters");
      state_ = DecodeStatus::kDamaged;
      return;
    }
    const unsigned word = parameters[0] | static_cast<unsigned>(parameters[1]) << 8;
    const unsigned order = (word & 0x0f) + 1;
    const std::uint64_t memory = std::uint64_t{((word >> 4) & 0xff) + 1} << 20;
    const unsigned restoration = word >> 12;
    if (order < 2 || restoration > 2) {
      SetReason("invalid model parameters");
      state_ = DecodeStatus::kDamaged;
      return;
    }
    if (memory > memory_cap) {
      state_ = DecodeStatus::kDictionaryTooLarge;
      return;
    }
    pending_ = LocalHeader(entry);
    pending_.append(reinterpret_cast<const char*>(parameters.data()), parameters.size());
    archive_ = library_.read_new();
    archive_entry* header = nullptr;
    if (archive_ == nullptr || library_.support_format_zip_streamable(archive_) != ARCHIVE_OK ||
        library_.set_format_option(archive_, "zip", "ignorecrc32", "1") != ARCHIVE_OK ||
        library_.open(archive_, this, nullptr, &PpmdDecoder::Feed, nullptr) != ARCHIVE_OK ||
        library_.next_header(archive_, &header) != ARCHIVE_OK)
      state_ = read_failed_ ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
  }
  PpmdDecoder(const PpmdDecoder&) = delete;
  PpmdDecoder& operator=(const PpmdDecoder&) = delete;
  ~PpmdDecoder() override {
    if (archive_ != nullptr) library_.free(archive_);
  }

  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override {
    *produced = 0;
    while (state_ == DecodeStatus::kMore) {
      // At the declared size, one byte of room shows whether the stream ends there.
      std::uint8_t probe = 0;
      const bool probing = *produced == out.size() || remaining_ == 0;
      if (probing && remaining_ > 0) return state_;
      const std::size_t room =
          static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - *produced, remaining_));
      const la_ssize_t got = library_.read_data(archive_, probing ? &probe : out.data() + *produced,
                                                probing ? 1 : room);
      if (got < 0 || (probing && got > 0)) {
        state_ = read_failed_ ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
        SetReason(got < 0 ? "compressed data is corrupt" : "data past the declared size");
      } else if (got == 0) {
        state_ = DecodeStatus::kEnd;
      } else {
        *produced += static_cast<std::size_t>(got);
        remaining_ -= static_cast<std::uint64_t>(got);
      }
    }
    return state_;
  }

 private:
  static la_ssize_t Feed(archive* /*unused*/, void* self, const void** buffer) {
    return static_cast<PpmdDecoder*>(self)->Next(buffer);
  }
  // Hands libarchive the made header and parameters once, then the raw input block by block. A
  // result of 0 tells it that the input has ended.
  la_ssize_t Next(const void** buffer) {
    if (!pending_.empty()) {
      // libarchive reads the returned block after this call, so the bytes move to chunk_, which
      // stays untouched until the next one.
      chunk_.assign(pending_.begin(), pending_.end());
      pending_.clear();
      *buffer = chunk_.data();
      return static_cast<la_ssize_t>(chunk_.size());
    }
    // The first block shrank chunk_ to the header's length, so its full size is restored before
    // reading.
    chunk_.resize(kChunk);
    const std::ptrdiff_t got = input_.Read(chunk_);
    if (got < 0) {
      // libarchive reports a failed read and bad data alike; this flag lets the caller of the
      // archive function tell them apart.
      read_failed_ = true;
      return -1;
    }
    *buffer = chunk_.data();
    return got;
  }

  const Libarchive& library_;
  RawInput& input_;
  std::uint64_t remaining_;
  std::string pending_;
  std::vector<std::uint8_t> chunk_;
  archive* archive_ = nullptr;
  bool read_failed_ = false;
  DecodeStatus state_ = DecodeStatus::kMore;
};

}  // namespace

std::unique_ptr<Decoder> MakePpmdDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap) {
  const Libarchive* library = LoadLibarchive();
  if (library == nullptr) return nullptr;
  return std::make_unique<PpmdDecoder>(*library, input, entry, memory_cap);
}

}  // namespace ruk::tools::ziparchive::methods

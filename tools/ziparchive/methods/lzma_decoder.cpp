// LZMA and XZ entries, decoded by liblzma (loaded at the first such entry).

#include <algorithm>
#include <array>
#include <string>

#include "tools/ziparchive/methods/bounded_stream.h"
#include "tools/ziparchive/methods/codec_libraries.h"
#include "tools/ziparchive/methods/library_decoders.h"

namespace ruk::tools::ziparchive::methods {
namespace {

// Version (2 bytes), size of the properties (2 bytes, always 5), then the properties: the
// literal and position bits in one byte and the dictionary size.
constexpr std::size_t kLzmaHeader = 9;
constexpr std::uint16_t kEndMarkerFlag = 0x0002;
// The smallest dictionary liblzma takes; a smaller one decodes the same.
constexpr std::uint32_t kSmallestDictionary = 4096;
// What an XZ decoder holds beside its dictionary.
constexpr std::uint64_t kXzOverhead = std::uint64_t{256} << 10;

class LzmaStream : public BoundedStream {
 public:
  LzmaStream(RawInput& input, const EntryParameters& entry, std::uint64_t memory_cap, bool xz)
      : BoundedStream(input, entry), entry_(entry), memory_cap_(memory_cap) {
    if (!xz) return;
    const lzma_ret ret = liblzma::lzma_stream_decoder(&stream_, memory_cap_ + kXzOverhead, 0);
    if (ret != LZMA_OK) FailEarly(DecodeStatus::kDamaged);
    started_ = true;
  }
  LzmaStream(const LzmaStream&) = delete;
  LzmaStream& operator=(const LzmaStream&) = delete;
  ~LzmaStream() override { liblzma::lzma_end(&stream_); }

 private:
  Step Advance(const std::uint8_t*& in, std::size_t& in_left, bool input_ended, std::uint8_t*& out,
               std::size_t& out_left) override {
    if (!started_) {
      const std::size_t take = std::min(in_left, kLzmaHeader - header_size_);
      std::copy_n(in, take, header_.begin() + static_cast<std::ptrdiff_t>(header_size_));
      header_size_ += take;
      in += take;
      in_left -= take;
      if (header_size_ < kLzmaHeader) {
        if (!input_ended) return Step::kOk;
        SetReason("stream ends inside its header");
        return Step::kDamaged;
      }
      const Step start = Start();
      if (start != Step::kOk) return start;
    }
    stream_.next_in = in;
    stream_.avail_in = in_left;
    stream_.next_out = out;
    stream_.avail_out = out_left;
    const lzma_ret ret = liblzma::lzma_code(&stream_, input_ended ? LZMA_FINISH : LZMA_RUN);
    in = stream_.next_in;
    in_left = stream_.avail_in;
    out = stream_.next_out;
    out_left = stream_.avail_out;
    switch (ret) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // no progress: the caller tells a truncated stream
        return Step::kOk;
      case LZMA_STREAM_END:
        return Step::kEnd;
      case LZMA_MEMLIMIT_ERROR:
        return Step::kTooLarge;
      case LZMA_DATA_ERROR:
        SetReason("compressed data is corrupt");
        return Step::kDamaged;
      default:
        SetReason("the decoder refused the stream");
        return Step::kDamaged;
    }
  }

  Step Start() {
    started_ = true;
    if (header_[2] != 5 || header_[3] != 0) {
      SetReason("header of an unknown version");
      return Step::kDamaged;
    }
    std::uint32_t lclppb = header_[4];
    if (lclppb >= 9 * 5 * 5) {
      SetReason("invalid properties byte");
      return Step::kDamaged;
    }
    lzma_options_lzma options{};
    options.lc = lclppb % 9;
    lclppb /= 9;
    options.lp = lclppb % 5;
    options.pb = lclppb / 5;
    const std::uint32_t declared =
        static_cast<std::uint32_t>(header_[5]) | static_cast<std::uint32_t>(header_[6]) << 8 |
        static_cast<std::uint32_t>(header_[7]) << 16 | static_cast<std::uint32_t>(header_[8]) << 24;
    // No match reaches further back than the entry's own bytes, so a dictionary larger than
    // the entry is never needed.
    const std::uint64_t needed = std::max<std::uint64_t>(
        std::min<std::uint64_t>(declared, entry_.uncompressed_size), kSmallestDictionary);
    if (needed > memory_cap_) return Step::kTooLarge;
    options.dict_size = static_cast<std::uint32_t>(needed);
    // With the end marker the stream is decoded to it (the declared size bounds it all the
    // same): liblzma's mode for a known size with an optional marker refuses sound streams
    // whose marker comes in small reads. Without, to the declared size, a marker there
    // still taken (as when the bits could not be read and came as 0).
    const bool marked = (entry_.flags & kEndMarkerFlag) != 0;
    const std::uint64_t size = marked ? UINT64_MAX : entry_.uncompressed_size;
    options.ext_flags = marked ? 0 : LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(size);
    options.ext_size_high = static_cast<std::uint32_t>(size >> 32);
    const std::array<lzma_filter, 2> filters = {
        {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    const lzma_ret ret = liblzma::lzma_raw_decoder(&stream_, filters.data());
    if (ret == LZMA_MEM_ERROR) return Step::kTooLarge;
    if (ret == LZMA_OK) return Step::kOk;
    SetReason("invalid properties");
    return Step::kDamaged;
  }

  const EntryParameters entry_;
  const std::uint64_t memory_cap_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool started_ = false;
  std::array<std::uint8_t, kLzmaHeader> header_{};
  std::size_t header_size_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeLzmaDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap) {
  if (!liblzma::Load()) return nullptr;
  return std::make_unique<LzmaStream>(input, entry, memory_cap, false);
}

std::unique_ptr<Decoder> MakeXzDecoder(RawInput& input, const EntryParameters& entry,
                                       std::uint64_t memory_cap) {
  if (!liblzma::Load()) return nullptr;
  return std::make_unique<LzmaStream>(input, entry, memory_cap, true);
}

}  // namespace ruk::tools::ziparchive::methods

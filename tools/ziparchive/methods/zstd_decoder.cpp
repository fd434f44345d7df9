// Zstandard entries, decoded by libzstd (loaded at the first such entry).
#include <string>

#include "tools/ziparchive/methods/bounded_stream.h"
#include "tools/ziparchive/methods/codec_libraries.h"
#include "tools/ziparchive/methods/library_decoders.h"

namespace ruk::tools::ziparchive::methods {
namespace {

// The smallest window limit libzstd takes (1 KiB).
constexpr int kSmallestWindowLog = 10;
// The largest window libzstd knows on 64-bit hosts (2 GiB).
constexpr int kLargestWindowLog = 31;

// The largest power of two not above the cap, as libzstd's window limit.
int WindowLogFor(std::uint64_t memory_cap) {
  int log = kSmallestWindowLog;
  while (log < kLargestWindowLog && (std::uint64_t{1} << (log + 1)) <= memory_cap) ++log;
  return log;
}

class ZstdStream : public BoundedStream {
 public:
  ZstdStream(RawInput& input, const EntryParameters& entry, std::uint64_t memory_cap)
      : BoundedStream(input, entry), context_(libzstd::ZSTD_createDCtx()) {
    if (context_ == nullptr || libzstd::ZSTD_isError(libzstd::ZSTD_DCtx_setParameter(
                                   context_, ZSTD_d_windowLogMax, WindowLogFor(memory_cap))) != 0)
      FailEarly(DecodeStatus::kDamaged);
  }
  ZstdStream(const ZstdStream&) = delete;
  ZstdStream& operator=(const ZstdStream&) = delete;
  ~ZstdStream() override { libzstd::ZSTD_freeDCtx(context_); }

 private:
  Step Advance(const std::uint8_t*& in, std::size_t& in_left, bool input_ended, std::uint8_t*& out,
               std::size_t& out_left) override {
    // Frames follow each other to the end of the entry's data.
    if (in_left == 0 && input_ended) {
      if (frame_ended_) return Step::kEnd;
      SetReason("stream ends inside a frame");
      return Step::kDamaged;
    }
    ZSTD_inBuffer source{in, in_left, 0};
    ZSTD_outBuffer target{out, out_left, 0};
    const std::size_t ret = libzstd::ZSTD_decompressStream(context_, &target, &source);
    in += source.pos;
    in_left -= source.pos;
    out += target.pos;
    out_left -= target.pos;
    if (libzstd::ZSTD_isError(ret) != 0) {
      if (libzstd::ZSTD_getErrorCode(ret) == ZSTD_error_frameParameter_windowTooLarge)
        return Step::kTooLarge;
      SetReason(libzstd::ZSTD_getErrorName(ret));
      return Step::kDamaged;
    }
    if (source.pos > 0 || target.pos > 0) frame_ended_ = ret == 0;
    if (frame_ended_ && in_left == 0 && input_ended) return Step::kEnd;
    return Step::kOk;
  }

  ZSTD_DCtx* context_;
  bool frame_ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> MakeZstdDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap) {
  if (!libzstd::Load()) return nullptr;
  return std::make_unique<ZstdStream>(input, entry, memory_cap);
}

}  // namespace ruk::tools::ziparchive::methods

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// The carry-less range decoder PPMd var.I codes its symbols with, over the entry's raw bytes
// through a fixed buffer. Past the end of the input it reads zeros and remembers that it did:
// a sound stream never needs a byte beyond its own.
class PpmdRangeDecoder {
 public:
  explicit PpmdRangeDecoder(RawInput& input) : input_(input) {}

  // The two bytes before the code, least significant first; false when the input ends.
  bool ReadWord(std::uint32_t* word) {
    const std::uint32_t low = NextByte();
    *word = low | std::uint32_t{NextByte()} << 8;
    return !overran_;
  }
  // Reads the first four bytes of the code; false when they cannot start a stream.
  bool Start() {
    for (int i = 0; i < 4; ++i) code_ = code_ << 8 | NextByte();
    return code_ != 0xffffffff;
  }
  // The position of the code within `total` equal parts of the range.
  std::uint32_t Threshold(std::uint32_t total) { return code_ / (range_ /= total); }
  // For the binary contexts: the range split in 2^14 parts.
  std::uint32_t BinaryThreshold() { return code_ / (range_ >>= 14); }
  // Takes the symbol that covers [start, start + size) of the parts last split.
  void Take(std::uint32_t start, std::uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    Normalize();
  }
  // True once a read went past the end of the input or failed.
  bool overran() const { return overran_; }
  bool read_error() const { return read_error_; }

 private:
  static constexpr std::uint32_t kTop = std::uint32_t{1} << 24;
  static constexpr std::uint32_t kBottom = std::uint32_t{1} << 15;

  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) return;
        // The range is cut to what is left below the next boundary: no carry ever comes.
        range_ = (0 - low_) & (kBottom - 1);
      }
      code_ = code_ << 8 | NextByte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  std::uint8_t NextByte() {
    if (next_ < end_) return buffer_[next_++];
    return Refill();
  }
  std::uint8_t Refill() {
    if (!overran_) {
      const std::ptrdiff_t got = input_.Read(buffer_);
      if (got > 0) {
        next_ = 1;
        end_ = static_cast<std::size_t>(got);
        return buffer_[0];
      }
      read_error_ = got < 0;
    }
    overran_ = true;
    return 0;
  }

  RawInput& input_;
  std::uint32_t range_ = 0xffffffff;
  std::uint32_t code_ = 0;
  std::uint32_t low_ = 0;
  std::array<std::uint8_t, 16384> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool overran_ = false;
  bool read_error_ = false;
};

}  // namespace ruk::tools::ziparchive::methods

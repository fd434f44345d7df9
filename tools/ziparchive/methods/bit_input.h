#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// The bits of a raw stream, least significant bit of each byte first, through a fixed buffer.
// Bits past the end of the input read as zeros and are never counted as available, so a
// caller may peek ahead of the end but must check available() before dropping.
class BitInput {
 public:
  explicit BitInput(RawInput& input) : input_(input) {}

  // Makes at least count (at most 24) bits available; false when the input ends first.
  bool Need(int count) { return available_ >= count || Refill(count); }
  std::uint32_t Peek(int count) const {
    return static_cast<std::uint32_t>(bits_) & ((std::uint32_t{1} << count) - 1);
  }
  // count must not exceed available().
  void Drop(int count) {
    bits_ >>= count;
    available_ -= count;
  }
  // Reads count (at most 24) bits into *value; false when the input ends first.
  bool Read(int count, std::uint32_t* value) {
    if (!Need(count)) return false;
    *value = Peek(count);
    Drop(count);
    return true;
  }
  int available() const { return available_; }
  // Drops the bits up to the next byte boundary.
  void AlignToByte() { Drop(available_ % 8); }
  // Copies whole bytes once aligned; returns how many, fewer only at the end of the input.
  std::size_t ReadBytes(std::span<std::uint8_t> out);
  // True once the input has reported that the archive cannot be read.
  bool read_error() const { return read_error_; }

 private:
  bool Refill(int count);
  bool FillBuffer();

  RawInput& input_;
  std::uint64_t bits_ = 0;
  int available_ = 0;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool input_ended_ = false;
  bool read_error_ = false;
};

}  // namespace ruk::tools::ziparchive::methods

#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"

namespace ruk::tools::ziparchive::methods {

// A canonical prefix code made from its code lengths: the shorter codes first, and within a
// length the lower symbols first, each code stored from its most significant bit. One table
// lookup decodes the short codes; longer ones are found length by length.
class PrefixCode {
 public:
  static constexpr int kMaxBits = 16;
  static constexpr int kMaxSymbols = 288;  // deflate's literal and length codes

  enum class Built {
    kOk,
    kTooManySymbols,  // more than kMaxSymbols lengths
    kTooLong,         // a length above kMaxBits
    kOverSubscribed,  // the lengths over-fill the code space
    kIncomplete,      // part of the code space left empty where complete is asked for
  };
  // lengths[symbol] is 0 for an unused symbol.
  Built Build(std::span<const std::uint8_t> lengths, bool complete);
  // The fault in a few words ("over-subscribed"); empty for kOk.
  static const char* FaultOf(Built built);
  static constexpr int kNoCode = -1;      // the bits spell no code
  static constexpr int kEndsInside = -2;  // the input ends inside a code
  // The next symbol, or one of the two failures above. inverted reads every bit of the
  // stream complemented.
  int Decode(BitInput& in, bool inverted) const {
    in.Need(kFastBits);
    std::uint32_t bits = in.Peek(kFastBits);
    if (inverted) bits = ~bits & ((1u << kFastBits) - 1);
    const std::uint16_t entry = fast_[bits];
    if (entry == 0) return DecodeLong(in, inverted);
    const int length = entry & 31;
    if (length > in.available()) return kEndsInside;
    in.Drop(length);
    return entry >> 5;
  }

 private:
  static constexpr int kFastBits = 10;
  int DecodeLong(BitInput& in, bool inverted) const;

  // (symbol << 5) | length for every code of at most kFastBits bits; 0 where none fits.
  std::array<std::uint16_t, 1 << kFastBits> fast_{};
  std::array<std::uint16_t, kMaxBits + 1> count_{};   // codes of each length
  std::array<std::uint16_t, kMaxSymbols> symbols_{};  // in code order
  int max_bits_ = 0;
};

}  // namespace ruk::tools::ziparchive::methods

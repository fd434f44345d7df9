/*
 * Turns a list of code lengths into the tables of a canonical prefix code and decodes the codes
 * too long for the lookup table. Build checks the lengths before it fills symbols_ and fast_. A
 * zero entry in fast_ sends Decode on to DecodeLong, which works from count_ and symbols_ alone.
 */
#include "tools/ziparchive/methods/prefix_code.h"

namespace ruk::tools::ziparchive::methods {

const char* PrefixCode::FaultOf(Built built) {
  switch (built) {
    case Built::kOk:
      break;
    case Built::kTooManySymbols:
      return "too many symbols";
    case Built::kTooLong:
      return "code longer than 16 bits";
    case Built::kOverSubscribed:
      return "over-subscribed";
    case Built::kIncomplete:
      return "incomplete";
  }
  return "";
}

PrefixCode::Built PrefixCode::Build(std::span<const std::uint8_t> lengths, bool complete) {
  if (lengths.size() > kMaxSymbols) return Built::kTooManySymbols;
  count_.fill(0);
  fast_.fill(0);
  max_bits_ = 0;
  for (const std::uint8_t length : lengths) {
    if (length > kMaxBits) return Built::kTooLong;
    ++count_[length];
    if (length > max_bits_) max_bits_ = length;
  }
  // Unused symbols were counted here; left in, they would shift the first code of length 1.
  count_[0] = 0;
  // Codes still free at the current length: lengths 1, 2, 2 leave 1, then 0, while 1, 1, 1 gives
  // -1.
  int left = 1;
  for (std::size_t length = 1; length <= kMaxBits; ++length) {
    left = (left << 1) - count_[length];
    if (left < 0) return Built::kOverSubscribed;
  }
  if (complete && left != 0) return Built::kIncomplete;

  std::array<std::uint16_t, kMaxBits + 2> offset{};  // first place of each length in symbols_
  std::array<std::uint32_t, kMaxBits + 1> next_code{};
  std::uint32_t code = 0;
  // Lengths 2, 1, 2 give symbol 1 the code 0, symbol 0 the code 10 and symbol 2 the code 11.
  for (std::size_t length = 1; length <= kMaxBits; ++length) {
    offset[length + 1] = static_cast<std::uint16_t>(offset[length] + count_[length]);
    code = (code + count_[length - 1]) << 1;
    next_code[length] = code;
  }
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const std::size_t length = lengths[symbol];
    if (length == 0) continue;
    symbols_[offset[length]++] = static_cast<std::uint16_t>(symbol);
    const std::uint32_t this_code = next_code[length]++;
    if (length > kFastBits) continue;
    // The table is indexed by the bits as they arrive, the code's first bit lowest.
    std::uint32_t reversed = 0;
    for (std::size_t bit = 0; bit < length; ++bit) {
      reversed |= ((this_code >> bit) & 1) << (length - 1 - bit);
    }
    // The length is at least 1, so even symbol 0 makes a nonzero entry.
    const auto entry = static_cast<std::uint16_t>((symbol << 5) | length);
    // Every setting of the bits after the code must find the same entry.
    for (std::uint32_t at = reversed; at < fast_.size(); at += std::uint32_t{1} << length) {
      fast_[at] = entry;
    }
  }
  return Built::kOk;
}

int PrefixCode::DecodeLong(BitInput& in, bool inverted) const {
  in.Need(max_bits_);
  std::uint32_t bits = in.Peek(max_bits_);
  if (inverted) bits = ~bits;
  // Codes of one length are consecutive numbers, so each length is one range test.
  std::uint32_t code = 0;
  std::uint32_t first = 0;
  std::uint32_t index = 0;
  for (int length = 1; length <= max_bits_; ++length) {
    code |= (bits >> (length - 1)) & 1;
    const std::uint32_t count = count_[static_cast<std::size_t>(length)];
    // A failed test leaves code at least first + count, so the unsigned difference never wraps.
    if (code - first < count) {
      if (length > in.available()) return kEndsInside;
      in.Drop(length);
      return symbols_[index + code - first];
    }
    index += count;
    first = (first + count) << 1;
    code <<= 1;
  }
  return kNoCode;
}

}  // namespace ruk::tools::ziparchive::methods

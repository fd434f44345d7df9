#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/sized_decoder.h"

namespace ruk::tools::ziparchive::methods {

// Method 1: LZW with codes of 9 to 13 bits, where code 256 is followed by 1 (the codes grow
// a bit) or 2 (every code no other code extends is freed, and the freed codes are used again
// lowest first). It ends where the input ends or at the declared size.
class ShrinkDecoder : public SizedDecoder {
 public:
  static constexpr int kMaxCodes = 1 << 13;

  ShrinkDecoder(RawInput& input, const EntryParameters& entry);

 private:
  enum class Next { kOk, kEnd, kDamaged };

  bool Step(std::span<std::uint8_t> out, std::size_t* done) override;
  Next NextCode();
  bool Control();
  void PartialClear();
  bool Expand(std::uint32_t code, std::uint32_t last);
  void FindFreeCode(std::uint32_t from);

  std::array<std::uint16_t, kMaxCodes> prefix_{};
  std::array<std::uint8_t, kMaxCodes> suffix_{};
  std::array<bool, kMaxCodes> used_{};
  std::array<bool, kMaxCodes> prefixes_{};  // scratch of the partial clearing
  // The string of the last code, last byte at the bottom, emptied from the top.
  std::array<std::uint8_t, kMaxCodes + 1> pending_{};
  std::size_t pending_size_ = 0;
  int code_bits_ = 9;
  std::uint32_t free_code_ = 257;  // kMaxCodes when the table is full
  std::uint32_t previous_ = 0;
  std::uint8_t first_byte_ = 0;  // of the previous string
  bool started_ = false;
};

}  // namespace ruk::tools::ziparchive::methods

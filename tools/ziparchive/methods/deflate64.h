#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"
#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/history.h"
#include "tools/ziparchive/methods/prefix_code.h"

namespace ruk::tools::ziparchive::methods {

// Method 9: deflate blocks over a 64 KB window, where length code 285 carries 16 extra bits
// over a base of 3 and distance codes 30 and 31 reach back to 65,536 bytes. It ends after
// the last block or at the declared size, whichever comes first.
class Deflate64Decoder : public Decoder {
 public:
  Deflate64Decoder(RawInput& input, const EntryParameters& entry);
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override;

 private:
  enum class State { kBlockStart, kStored, kCoded, kEnd, kFailed };

  bool StartBlock();
  bool ReadCodeLengths();
  bool DecodeSymbols(std::span<std::uint8_t> out, std::size_t* done);
  bool CopyStored(std::span<std::uint8_t> out, std::size_t* done);
  DecodeStatus Fail();

  BitInput in_;
  History history_;
  PrefixCode literals_;  // literal bytes, the block's end and the length codes
  PrefixCode distances_;
  State state_ = State::kBlockStart;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
  bool last_block_ = false;
  std::uint32_t stored_left_ = 0;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  std::uint64_t size_left_;
  std::array<std::uint8_t, 320> lengths_{};
};

}  // namespace ruk::tools::ziparchive::methods

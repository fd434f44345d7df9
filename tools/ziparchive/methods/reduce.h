#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"
#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/history.h"

namespace ruk::ziparchive::methods {

// Methods 2 to 5 (compression factors 1 to 4): bytes coded by the follower sets of the byte
// before them, stored first, and expanded by the escape byte 144 into copies from up to 4 KB
// back. The stream has no end mark: it ends at the declared size.
class ReduceDecoder : public Decoder {
 public:
  ReduceDecoder(RawInput& input, const EntryParameters& entry);
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override;

 private:
  enum class Expand { kPlain, kEscaped, kLongLength, kDistance };

  bool ReadFollowerSets();
  bool NextByte(std::uint32_t* byte);
  bool Step(std::span<std::uint8_t> out, std::size_t* done);

  BitInput in_;
  History history_;
  int factor_;
  std::array<std::array<std::uint8_t, 32>, 256> followers_{};
  std::array<std::uint8_t, 256> follower_count_{};
  bool sets_read_ = false;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
  std::uint32_t last_byte_ = 0;
  Expand expand_ = Expand::kPlain;
  std::uint32_t escape_value_ = 0;
  std::uint32_t copy_length_ = 0;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  std::uint64_t size_left_;
};

}  // namespace ruk::ziparchive::methods

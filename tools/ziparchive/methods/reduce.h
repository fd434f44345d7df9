#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/sized_decoder.h"

namespace ruk::tools::ziparchive::methods {

// Methods 2 to 5 (compression factors 1 to 4): bytes coded by the follower sets of the byte
// before them, stored first, and expanded by the escape byte 144 into copies from up to 4 KB
// back. The stream has no end mark: it ends at the declared size.
class ReduceDecoder : public SizedDecoder {
 public:
  ReduceDecoder(RawInput& input, const EntryParameters& entry);

 private:
  enum class Expand { kPlain, kEscaped, kLongLength, kDistance };

  bool Begin() override;
  bool NextByte(std::uint32_t* byte);
  bool Step(std::span<std::uint8_t> out, std::size_t* done) override;

  int factor_;
  std::array<std::array<std::uint8_t, 32>, 256> followers_{};
  std::array<std::uint8_t, 256> follower_count_{};
  std::uint32_t last_byte_ = 0;
  Expand expand_ = Expand::kPlain;
  std::uint32_t escape_value_ = 0;
  std::uint32_t copy_length_ = 0;
};

}  // namespace ruk::tools::ziparchive::methods

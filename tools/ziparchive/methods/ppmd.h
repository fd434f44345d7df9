#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/ppmd_model.h"
#include "tools/ziparchive/methods/ppmd_range_decoder.h"

namespace ruk::tools::ziparchive::methods {

// Method 98: PPMd variant I revision 1. Two bytes name the model's order (2 to 16), its
// memory (1 to 256 MiB) and what it does when the memory is full (start again or cut itself
// down); the range-coded symbols follow, then the end mark. An end mark before the declared
// size or none at it, a code no symbol covers or a read past the entry's data is damage.
class PpmdDecoder : public Decoder {
 public:
  PpmdDecoder(RawInput& input, const EntryParameters& entry, std::uint64_t memory_cap);
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override;

 private:
  bool Begin();
  DecodeStatus Fail(DecodeStatus status);

  PpmdRangeDecoder range_;
  PpmdModel model_;
  std::uint64_t memory_cap_;
  std::uint64_t size_left_;
  bool begun_ = false;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
};

}  // namespace ruk::tools::ziparchive::methods

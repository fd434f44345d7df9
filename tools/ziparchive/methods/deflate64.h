#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/prefix_code.h"
#include "tools/ziparchive/methods/sized_decoder.h"

namespace ruk::tools::ziparchive::methods {

// Method 9: deflate blocks over a 64 KB window, where length code 285 carries 16 extra bits
// over a base of 3 and distance codes 30 and 31 reach back to 65,536 bytes. It ends after
// the last block or at the declared size, whichever comes first.
class Deflate64Decoder : public SizedDecoder {
 public:
  Deflate64Decoder(RawInput& input, const EntryParameters& entry);

 private:
  enum class Phase { kBlockStart, kStored, kCoded };

  bool Step(std::span<std::uint8_t> out, std::size_t* done) override;
  bool StartBlock();
  bool ReadCodeLengths();
  bool DecodeSymbols(std::span<std::uint8_t> out, std::size_t* done);
  bool CopyStored(std::span<std::uint8_t> out, std::size_t* done);
  void EndBlock();

  // The codes of the block being read: the fixed ones, or those its header stores.
  const PrefixCode* literals_;  // literal bytes, the block's end and the length codes
  const PrefixCode* distances_;
  PrefixCode dynamic_literals_;
  PrefixCode dynamic_distances_;
  Phase phase_ = Phase::kBlockStart;
  bool last_block_ = false;
  std::uint32_t stored_left_ = 0;
};

}  // namespace ruk::tools::ziparchive::methods

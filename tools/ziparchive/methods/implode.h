#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/bit_input.h"
#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/history.h"
#include "tools/ziparchive/methods/prefix_code.h"

namespace ruk::ziparchive::methods {

// Method 6: literals and copies from a 4 KB or 8 KB window (general-purpose bit 1), coded with
// two or three Shannon-Fano trees stored first (bit 2: with the literal tree, whose presence
// also raises the shortest copy from 2 to 3 bytes). The stream has no end mark: it ends at
// the declared size.
class ImplodeDecoder : public Decoder {
 public:
  ImplodeDecoder(RawInput& input, const EntryParameters& entry);
  DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) override;

 private:
  bool ReadTree(PrefixCode& tree, std::size_t values);
  bool ReadTrees();
  bool DecodeOne(std::span<std::uint8_t> out, std::size_t* done);

  BitInput in_;
  History history_;
  PrefixCode literals_;
  PrefixCode lengths_;
  PrefixCode distances_;
  bool literal_tree_;
  int distance_low_bits_;
  std::uint32_t shortest_copy_;
  bool trees_read_ = false;
  bool failed_ = false;
  DecodeStatus failure_ = DecodeStatus::kDamaged;
  std::uint32_t copy_left_ = 0;
  std::uint32_t copy_distance_ = 0;
  std::uint64_t size_left_;
};

}  // namespace ruk::ziparchive::methods

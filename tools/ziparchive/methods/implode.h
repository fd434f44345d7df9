#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/ziparchive/methods/decoder.h"
#include "tools/ziparchive/methods/prefix_code.h"
#include "tools/ziparchive/methods/sized_decoder.h"

namespace ruk::tools::ziparchive::methods {

// Method 6: literals and copies from a 4 KB or 8 KB window (general-purpose bit 1), coded with
// two or three Shannon-Fano trees stored first (bit 2: with the literal tree, whose presence
// also raises the shortest copy from 2 to 3 bytes). The stream has no end mark: it ends at
// the declared size.
class ImplodeDecoder : public SizedDecoder {
 public:
  ImplodeDecoder(RawInput& input, const EntryParameters& entry);

 private:
  bool Begin() override;
  bool Step(std::span<std::uint8_t> out, std::size_t* done) override;
  bool ReadTree(PrefixCode& tree, std::size_t values, const char* name);

  PrefixCode literals_;
  PrefixCode lengths_;
  PrefixCode distances_;
  bool literal_tree_;
  int distance_low_bits_;
  std::uint32_t shortest_copy_;
};

}  // namespace ruk::tools::ziparchive::methods

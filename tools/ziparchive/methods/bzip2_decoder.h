#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// The reason of a stream refused for giving more than its declared size.
inline constexpr std::string_view kBzip2PastDeclaredSize = "data past the declared size";

// How a bzip2 stream's blocks are shared out; the defaults unless a test says otherwise.
struct Bzip2Sharing {
  // Threads decoding blocks ahead of the one being given; 0: every block on the caller's.
  std::size_t helpers = 0;
  // Bit positions taken for block starts besides those found, as a match of the block
  // marker's 48 bits inside a block's data would be (for tests of that case).
  std::vector<std::uint64_t> stray_starts;
};
Bzip2Sharing DefaultBzip2Sharing();

// bzip2 (12): one stream, decoded by libbz2 (loaded at the first bzip2 entry), its blocks on
// several threads. Null when libbz2 cannot be loaded.
std::unique_ptr<Decoder> MakeBzip2Decoder(RawInput& input, const EntryParameters& entry,
                                          const Bzip2Sharing& sharing = DefaultBzip2Sharing());

}  // namespace ruk::tools::ziparchive::methods

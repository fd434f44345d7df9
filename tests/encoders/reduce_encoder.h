#pragma once

#include <cstdint>
#include <span>

#include "tests/encoders/bit_output.h"

namespace ruk::encoders {

// Methods 2 to 5 (reducing with compression factors 1 to 4): repeats become the escape byte
// 144 and a length and distance over up to 4 KB, and the bytes of that inner stream are sent
// as indexes into the follower set of the byte before them, or flagged as plain. The sets
// take the most frequent followers, up to a limit that varies from byte to byte, so that sets
// of every size and plain bytes after a non-empty set occur.
Bytes Reduce(std::span<const std::uint8_t> data, int factor);

}  // namespace ruk::encoders

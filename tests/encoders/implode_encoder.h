#pragma once

#include <cstdint>
#include <span>

#include "tests/encoders/bit_output.h"

namespace ruk::encoders {

// General-purpose flags of imploding: the 8 KB window, and the literal tree (which also
// raises the shortest copy from 2 bytes to 3).
inline constexpr std::uint16_t kImplodeLargeWindow = 1u << 1;
inline constexpr std::uint16_t kImplodeLiteralTree = 1u << 2;

// Method 6 (imploding): literals and copies from a 4 KB or 8 KB window, the copies' lengths
// and the high bits of their distances (and the literals, with that flag) coded by
// Shannon-Fano trees of at most 16 bits that are stored before the data. Copies longer than
// the 63 length codes carry the extra length byte.
Bytes Implode(std::span<const std::uint8_t> data, std::uint16_t flags);

}  // namespace ruk::encoders

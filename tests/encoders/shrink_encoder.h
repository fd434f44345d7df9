#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/encoders/bit_output.h"

namespace ruk::encoders {

// Method 1 (shrinking): LZW over codes of 9 to 13 bits. The code size grows by the control
// code 256, 1 whenever a code needs it; the partial clearing (256, 2) frees every code no
// other code extends, when the table is nearly full and, with clear_every, after every that
// many codes besides, so that short inputs clear too.
Bytes Shrink(std::span<const std::uint8_t> data, std::size_t clear_every = 0);

}  // namespace ruk::encoders

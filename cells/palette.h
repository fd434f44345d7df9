#pragma once

#include <array>
#include <cstdint>

namespace ruk::cells {

// The VGA colour of each DOS colour number 0-15, as 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// DOS numbers its 8 base colours blue-green-red, ANSI (and SGR) red-green-blue: DOS 1 (blue)
// is ANSI 4, ANSI 1 (red) is DOS 4. The swap is its own inverse, so the one table turns
// either order into the other.
inline constexpr std::array<int, 8> kAnsiDosSwap = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace ruk::cells

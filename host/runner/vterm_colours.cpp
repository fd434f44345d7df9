/*
 * Translates a libvterm colour into a DOS colour number. Default colours are answered first, the
 * 16 basic indexed ones go through a swap table, and the rest become RGB values matched against
 * the VGA palette.
 */
#include "host/runner/vterm_colours.h"

#include <array>
#include <cstdint>

#include "cells/palette.h"

namespace ruk::host::runner {

namespace {

struct Rgb {
  int red, green, blue;
};

// Compares squared distances, which order the same as real ones; on a tie the lower number wins.
int Nearest(Rgb c, int candidates) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < candidates; ++i) {
    const std::uint32_t vga = cells::kVgaRgb[static_cast<std::size_t>(i)];
    const Rgb v{static_cast<int>(vga >> 16), static_cast<int>((vga >> 8) & 0xFF),
                static_cast<int>(vga & 0xFF)};
    const long dr = c.red - v.red, dg = c.green - v.green, db = c.blue - v.blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// xterm's 256-colour palette beyond the first 16: a 6x6x6 cube, then 24 greys.
Rgb Xterm256(int index) {
  if (index >= 232) {
    // Runs from 8 at index 232 to 238 at 255.
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  // Index 110 gives n = 94, so levels 2, 3 and 4: 135, 175, 215.
  const int n = index - 16;
  return {kLevels[static_cast<std::size_t>(n / 36)], kLevels[static_cast<std::size_t>(n / 6 % 6)],
          kLevels[static_cast<std::size_t>(n % 6)]};
}

}  // namespace

int DosColourOf(const VTermColor& colour, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&colour) : VTERM_COLOR_IS_DEFAULT_FG(&colour)) {
    return -1;
  }
  const int candidates = background ? 8 : 16;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (index < 16) {
      // ANSI 9 becomes 4 + 8 = 12; as a background it loses the 8 and is 4.
      const int dos =
          cells::kAnsiDosSwap[static_cast<std::size_t>(index & 7)] + (index >= 8 ? 8 : 0);
      return background ? dos & 7 : dos;
    }
    return Nearest(Xterm256(index), candidates);
  }
  return Nearest({colour.rgb.red, colour.rgb.green, colour.rgb.blue}, candidates);
}

}  // namespace ruk::host::runner

#include "host/runner/vterm_colours.h"

#include <array>

namespace ruk::host::runner {

namespace {

struct Rgb {
  int red, green, blue;
};

// The VGA colours, by DOS number.
constexpr std::array<Rgb, 16> kVga = {{{0, 0, 0},
                                       {0, 0, 170},
                                       {0, 170, 0},
                                       {0, 170, 170},
                                       {170, 0, 0},
                                       {170, 0, 170},
                                       {170, 85, 0},
                                       {170, 170, 170},
                                       {85, 85, 85},
                                       {85, 85, 255},
                                       {85, 255, 85},
                                       {85, 255, 255},
                                       {255, 85, 85},
                                       {255, 85, 255},
                                       {255, 255, 85},
                                       {255, 255, 255}}};

// ANSI colour order (black red green yellow blue magenta cyan white) to DOS order.
constexpr std::array<int, 8> kAnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7};

int Nearest(Rgb c, int candidates) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < candidates; ++i) {
    const Rgb& v = kVga[static_cast<std::size_t>(i)];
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
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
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
      const int dos = kAnsiToDos[static_cast<std::size_t>(index & 7)] + (index >= 8 ? 8 : 0);
      return background ? dos & 7 : dos;
    }
    return Nearest(Xterm256(index), candidates);
  }
  return Nearest({colour.rgb.red, colour.rgb.green, colour.rgb.blue}, candidates);
}

}  // namespace ruk::host::runner

#pragma once

#include <cstdint>

namespace ruk::cells {

// The sixteen colours of the text screen, by their numbers (palette.h holds how each looks).
// Any of them can be a foreground; a background is one of the first eight.
enum class Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kBrightWhite,
};

constexpr int ColourNumber(Colour colour) {
  return static_cast<int>(colour);
}

// A foreground colour, steady or blinking: its number is the colour's, 16 higher when it
// blinks (28 is blinking light red).
struct ForegroundColour {
  // Implicit, so that a steady foreground is written as the colour alone.
  constexpr ForegroundColour(Colour steady, bool blinks = false)
      : colour(steady), blinking(blinks) {}
  constexpr int Number() const { return ColourNumber(colour) + (blinking ? kBlinkingAdds : 0); }

  static constexpr int kBlinkingAdds = 16;
  Colour colour;
  bool blinking;
};

constexpr ForegroundColour Blinking(Colour colour) {
  return {colour, true};
}

static_assert(ColourNumber(Colour::kBrightWhite) == 15 &&
              Blinking(Colour::kLightRed).Number() == 28);

}  // namespace ruk::cells

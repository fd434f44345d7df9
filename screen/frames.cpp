#include "screen/frames.h"
#include "cells/colour.h"

#include <cmath>
#include <string>

namespace ruk::screen {

using cells::Colour;

namespace {

constexpr char kFullBlock = '\xDB';
constexpr char kUpperHalf = '\xDF';
constexpr char kLowerHalf = '\xDC';
constexpr char kSmallSquare = '\xFE';

constexpr std::string_view kBanner = "  RUK - Kestrana  v2.0  ";
constexpr Rect kTitleBox{1, 1, 3, 80};
constexpr Place kBannerPlace{2, 8};
// Where a screen under the title bar begins.
constexpr Place kBelowTitle{6, 1};

// A colour given as a real number, rounded to the nearest whole number with halves going
// to the even one (independent of the floating-point rounding mode). Values no colour can
// have become -1, so that SetColor refuses them with error 5 instead of wrapping.
int RoundColour(float colour) {
  const double value = colour;
  // The bounds keep the cast to int below within range. A value such as 500 passes here and is
  // refused by SetColor's own check.
  if (!std::isfinite(value) || value < -1000.0 || value > 1000.0) return -1;
  const double floor = std::floor(value);
  const double fraction = value - floor;
  double rounded = floor;
  if (fraction > 0.5) {
    rounded = floor + 1.0;
  } else if (fraction == 0.5) {
    // A half goes to the even neighbour: 2.5 has floor 2 and stays 2, while 3.5 has floor 3 and
    // becomes 4.
    rounded = std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
  }
  return static_cast<int>(rounded);
}

std::string Repeat(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

}  // namespace

void DrawBox(Console& console, int top, int left, int bottom, int right, float foreground,
             float background) {
  const int width = Rect{top, left, bottom, right}.InnerWidth();
  // Never called so by the system; drawing nothing is the least surprising answer.
  if (width < 0 || bottom < top) return;

  console.SetColor(RoundColour(foreground), RoundColour(background));

  console.MoveTo(top, left);
  console.Write(std::string(1, kFullBlock));
  console.Write(Repeat(kUpperHalf, width));
  console.Write(std::string(1, kFullBlock));

  for (int row = top + 1; row <= bottom - 1; ++row) {
    console.MoveTo(row, left, 0);
    console.Write(std::string(1, kFullBlock));
    console.Write(Repeat(' ', width));
    console.Write(std::string(1, kFullBlock));
  }

  console.MoveTo(bottom, left);
  console.Write(std::string(1, kFullBlock));
  console.Write(Repeat(kLowerHalf, width));
  console.Write(std::string(1, kFullBlock));
}

void DrawSeparator(Console& console) {
  console.SetColor(Colour::kLightBlue, Colour::kBlack);
  console.WriteLine(Repeat(kSmallSquare, 79));
}

void DrawTitleBar(Console& console) {
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.ClearScreen();
  DrawBox(console, kTitleBox, Colour::kDarkGrey, Colour::kLightGrey);
  console.MoveTo(kBannerPlace, 0);
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine(kBanner);
  console.MoveTo(kBelowTitle, 1);
}

Answer AskYesNo(Console& console) {
  for (;;) {
    std::string key = console.WaitKey();
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 32);
    if (key == "Y" || key == "\r") return Answer::kYes;
    if (key == "N") return Answer::kNo;
  }
}

void HitAnyKeyPrompt(Console& console, std::string_view left_text, std::string_view right_text,
                     int arrow_colour, int text_colour, int background, PromptEnd end,
                     PromptCursor cursor) {
  console.SetColor(arrow_colour, background);
  console.Write(left_text);
  console.SetColor(text_colour, background);
  console.Write(" Hit Any Key ");
  console.SetColor(arrow_colour, background);
  if (end == PromptEnd::kLineEnd) {
    console.WriteLine(right_text);
  } else {
    console.Write(right_text);
  }
  // The cursor stays hidden after the key; the caller shows it again if needed.
  if (cursor == PromptCursor::kHidden) console.SetCursorVisible(0);
  console.WaitKey();
}

}  // namespace ruk::screen

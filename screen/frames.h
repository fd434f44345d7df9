#pragma once

#include <string>
#include <string_view>

#include "cells/colour.h"
#include "screen/answer.h"
#include "screen/console.h"
#include "screen/place.h"

// The shared frames and prompts every screen is built from. Texts are code page 437
// bytes: "\xDB" full block, "\xDF" upper half, "\xDC" lower half, "\xFE" small square,
// "\xAF" right-pointing double angle, "\xAE" left-pointing double angle.
namespace ruk::screen {

// A solid frame of blocks with a filled interior; colours are rounded half to even.
void DrawBox(Console& console, int top, int left, int bottom, int right, float foreground,
             float background);
inline void DrawBox(Console& console, int top, int left, int bottom, int right,
                    cells::Colour foreground, cells::Colour background) {
  DrawBox(console, top, left, bottom, right, static_cast<float>(cells::ColourNumber(foreground)),
          static_cast<float>(cells::ColourNumber(background)));
}
inline void DrawBox(Console& console, Rect box, cells::Colour foreground,
                    cells::Colour background) {
  DrawBox(console, box.top, box.left, box.bottom, box.right, foreground, background);
}
// 79 small squares in light blue on black, then a line end.
void DrawSeparator(Console& console);
// Clears the screen, draws the title box and banner; leaves bright white on black and the cursor
// visible at row 6, column 1.
void DrawTitleBar(Console& console);
// Waits for Y, N or Enter (Yes) and gives the answer; writes nothing.
Answer AskYesNo(Console& console);
// What follows the "Hit Any Key" prompt's text: the cursor stays behind it, or a line end.
enum class PromptEnd { kStayOnRow, kLineEnd };
// The cursor while the prompt waits: shown or hidden as it was, or hidden.
enum class PromptCursor { kAsItWas, kHidden };

// Writes the "Hit Any Key" prompt at the cursor and waits for any key.
void HitAnyKeyPrompt(Console& console, std::string_view left_text, std::string_view right_text,
                     int arrow_colour, int text_colour, int background, PromptEnd end,
                     PromptCursor cursor);
inline void HitAnyKeyPrompt(Console& console, std::string_view left_text,
                            std::string_view right_text, cells::ForegroundColour arrow_colour,
                            cells::ForegroundColour text_colour, cells::Colour background,
                            PromptEnd end, PromptCursor cursor) {
  HitAnyKeyPrompt(console, left_text, right_text, arrow_colour.Number(), text_colour.Number(),
                  cells::ColourNumber(background), end, cursor);
}

}  // namespace ruk::screen

#pragma once

#include <string>
#include <string_view>

#include "screen/console.h"

// The shared frames and prompts every screen is built from. Texts are code page 437
// bytes: "\xDB" full block, "\xDF" upper half, "\xDC" lower half, "\xFE" small square,
// "\xAF" right-pointing double angle, "\xAE" left-pointing double angle.
namespace ruk::screen {

// A solid frame of blocks with a filled interior; colours are rounded half to even.
void DrawBox(Console& console, int top, int left, int bottom, int right, float foreground,
             float background);
// 79 small squares in 9 on 0, then a line end.
void DrawSeparator(Console& console);
// Clears the screen, draws the title box and banner; leaves 15 on 0 and the cursor
// visible at row 6, column 1.
void DrawTitleBar(Console& console);
// Waits for Y, N or Enter (Yes) and sets `answer` to "Yes" or "No"; writes nothing.
void AskYesNo(Console& console, std::string& answer);
// What follows the "Hit Any Key" prompt's text: the cursor stays behind it, or a line end.
enum class PromptEnd { kStayOnRow, kLineEnd };
// The cursor while the prompt waits: shown or hidden as it was, or hidden.
enum class PromptCursor { kAsItWas, kHidden };

// Writes the "Hit Any Key" prompt at the cursor and waits for any key.
void HitAnyKeyPrompt(Console& console, std::string_view left_text, std::string_view right_text,
                     int arrow_colour, int text_colour, int background, PromptEnd end,
                     PromptCursor cursor);

}  // namespace ruk::screen

/*
 * Turns a tmux capture with colour escapes into a grid of code page 437 cells, which tests can
 * compare with what the program draws. ParseCapture walks the text once: escapes change a pen, and
 * every other character except a line end is decoded and stored with the pen's current attribute.
 * The helpers share the walk's index and advance it over what they consume, so each must leave it
 * where the next expects it. Screen's methods then read the grid back as text.
 */
#include "tests/e2e/screen_capture.h"

#include "cells/cp437.h"
#include "cells/utf8.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace ruk::e2e {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to VGA order.
constexpr int kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
constexpr Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Picks the smallest squared distance among the first `limit` colours; on a tie the lower number
// wins. Bright blue (85, 85, 255) with limit 8 is equally far from 1, 3, 5 and 7, so it becomes 1.
int NearestVga(Rgb colour, int limit) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < limit; ++i) {
    const long dr = colour.r - kVgaPalette[i].r;
    const long dg = colour.g - kVgaPalette[i].g;
    const long db = colour.b - kVgaPalette[i].b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Indexes 0-15 are the ANSI colours in VGA order: 12 gives entry 8 + kAnsiToVga[4] = 9. From 16 a
// 6x6x6 cube follows, and from 232 a grey ramp from 8 to 238. For 196 the cube index is 180, so
// the steps are 5, 0, 0 and the colour is (255, 0, 0).
Rgb Xterm256(int n) {
  if (n < 16) return kVgaPalette[n < 8 ? kAnsiToVga[n] : 8 + kAnsiToVga[n - 8]];
  if (n >= 232) {
    const int level = 8 + (n - 232) * 10;
    return {level, level, level};
  }
  const int cube = n - 16;
  auto level = [](int v) { return v == 0 ? 0 : 55 + v * 40; };
  return {level(cube / 36), level((cube / 6) % 6), level(cube % 6)};
}

struct Pen {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;

  std::uint8_t Attribute() const {
    int fg = foreground;
    int bg = background;
    // Bold brightens the foreground before the swap, and the background field holds only three
    // bits. Bold red on black, reversed, is therefore 12 and 0 swapped, then 12 & 7 = 4: black on
    // red, 0x40.
    if (bold && fg < 8) fg += 8;
    if (reverse) std::swap(fg, bg);
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
  }
};

// An extended colour (38/48 ;5;n or ;2;r;g;b) starting at params[i]; advances i.
int ExtendedColour(const std::vector<int>& params, std::size_t& i, int limit) {
  // i ends on the last parameter used, because the loop in ApplySgr steps past it. An incomplete
  // colour leaves i alone and yields the default, 7 for a foreground and 0 for a background.
  if (i + 1 < params.size() && params[i + 1] == 5 && i + 2 < params.size()) {
    const int n = params[i + 2];
    i += 2;
    return NearestVga(Xterm256(n), limit);
  }
  if (i + 1 < params.size() && params[i + 1] == 2 && i + 4 < params.size()) {
    const Rgb colour{params[i + 2], params[i + 3], params[i + 4]};
    i += 4;
    return NearestVga(colour, limit);
  }
  return limit == 16 ? 7 : 0;
}

void ApplySgr(const std::vector<int>& params, Pen& pen) {
  if (params.empty()) {
    pen = Pen{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen = Pen{};
    } else if (p == 1) {
      pen.bold = true;
    } else if (p == 22) {
      pen.bold = false;
    } else if (p == 5 || p == 6) {
      pen.blink = true;
    } else if (p == 25) {
      pen.blink = false;
    } else if (p == 7) {
      pen.reverse = true;
    } else if (p == 27) {
      pen.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen.foreground = kAnsiToVga[p - 30];
    } else if (p == 38) {
      pen.foreground = ExtendedColour(params, i, 16);
    } else if (p == 39) {
      pen.foreground = 7;
    } else if (p >= 40 && p <= 47) {
      pen.background = kAnsiToVga[p - 40];
    } else if (p == 48) {
      pen.background = ExtendedColour(params, i, 8);
    } else if (p == 49) {
      pen.background = 0;
    } else if (p >= 90 && p <= 97) {
      pen.foreground = 8 + kAnsiToVga[p - 90];
    } else if (p >= 100 && p <= 107) {
      // The attribute has no bright backgrounds, so 100-107 give the same colours as 40-47.
      pen.background = kAnsiToVga[p - 100];
    }
  }
}

// Decodes one UTF-8 character at text[i]; advances i past it.
std::uint32_t DecodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i++]);
  int extra = 0;
  std::uint32_t code_point = byte;
  if (byte >= 0xF0) {
    extra = 3;
    code_point = byte & 0x07u;
  } else if (byte >= 0xE0) {
    extra = 2;
    code_point = byte & 0x0Fu;
  } else if (byte >= 0xC0) {
    extra = 1;
    code_point = byte & 0x1Fu;
  } else if (byte >= 0x80) {
    return 0xFFFD;
  }
  // Each further byte adds six bits: E2 98 BA starts as 2, becomes 0x98, then 0x263A. Text that
  // ends early stops the loop.
  for (; extra > 0 && i < text.size(); --extra) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
  }
  return code_point;
}

// The parameters of a control sequence, read from `i` up to its final byte.
std::vector<int> ReadParameters(std::string_view capture, std::size_t& i) {
  std::vector<int> params;
  std::string number;
  // Stops on the final byte without consuming it, as TakeEscape still has to look at it. An empty
  // field counts as 0, so "1;;5" gives 1, 0, 5, while no text at all gives an empty list.
  while (i < capture.size() && !(capture[i] >= 0x40 && capture[i] <= 0x7E)) {
    if (capture[i] == ';' || capture[i] == ':') {
      params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
      number.clear();
    } else {
      number += capture[i];
    }
    ++i;
  }
  if (!number.empty() || !params.empty()) {
    params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
  }
  return params;
}

// Takes the escape sequence that follows ESC at `i`: a colour setting changes `pen`; other
// escapes carry nothing of the screen.
void TakeEscape(std::string_view capture, std::size_t& i, Pen& pen) {
  if (i >= capture.size()) return;
  if (capture[i] != '[') {
    ++i;
    return;
  }
  ++i;
  const std::vector<int> params = ReadParameters(capture, i);
  if (i < capture.size() && capture[i] == 'm') ApplySgr(params, pen);
  // Passes the final byte of any sequence. If the capture ended first, i is now one beyond its
  // size, which the loop in ParseCapture also takes as the end.
  ++i;
}

}  // namespace

Screen ParseCapture(std::string_view capture) {
  Screen screen;
  Pen pen;
  int row = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < capture.size() && row <= cells::kRows) {
    const char c = capture[i];
    if (c == '\n') {
      ++row;
      column = 1;
      ++i;
    } else if (c == '\x1b') {
      TakeEscape(capture, ++i, pen);
    } else {
      const std::uint32_t code_point = DecodeUtf8(capture, i);
      // Characters past the last column are dropped but still counted, so they do not wrap into
      // the next row.
      if (column <= cells::kColumns) {
        screen.cells.Put(row, column, cells::Cell{cells::Cp437Of(code_point), pen.Attribute()});
      }
      ++column;
    }
  }
  return screen;
}

std::string Screen::Row(int row) const {
  std::string text = cells.RowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Screen::Text(int row, int column, int length) const {
  // Columns count from 1 and the string from 0. One byte stands for one column here, so no UTF-8
  // widths come into it.
  return cells.RowText(row).substr(static_cast<std::size_t>(column - 1),
                                   static_cast<std::size_t>(length));
}

std::string Screen::Picture() const {
  std::string picture;
  for (int row = 1; row <= cells::kRows; ++row) {
    // Bytes from 0x80 up may be negative as char; the cast restores the code, such as 0xDB, before
    // the glyph is looked up.
    for (char c : Row(row))
      cells::AppendUtf8(picture, cells::GlyphOf(static_cast<std::uint8_t>(c)));
    picture += '\n';
  }
  return picture;
}

}  // namespace ruk::e2e

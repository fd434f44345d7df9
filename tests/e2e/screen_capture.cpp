#include "tests/e2e/screen_capture.h"

#include <array>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruk::e2e {
namespace {

// The standard code page 437 glyphs, 00h shown as a blank.
constexpr std::array<std::uint32_t, 256> kCp437{{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
}};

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
    if (bold && fg < 8) fg += 8;
    if (reverse) std::swap(fg, bg);
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | ((bg & 7) << 4) | (fg & 15));
  }
};

// An extended colour (38/48 ;5;n or ;2;r;g;b) starting at params[i]; advances i.
int ExtendedColour(const std::vector<int>& params, std::size_t& i, int limit) {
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
  for (; extra > 0 && i < text.size(); --extra) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
  }
  return code_point;
}

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::uint8_t Cp437FromCodePoint(std::uint32_t code_point) {
  static const std::unordered_map<std::uint32_t, std::uint8_t> reverse = [] {
    std::unordered_map<std::uint32_t, std::uint8_t> map;
    // Ascending, so that a blank reads back as 20h rather than 00h.
    for (int byte = 0; byte <= 255; ++byte) {
      map[kCp437[static_cast<std::size_t>(byte)]] = static_cast<std::uint8_t>(byte);
    }
    return map;
  }();
  const auto found = reverse.find(code_point);
  return found == reverse.end() ? static_cast<std::uint8_t>('?') : found->second;
}

std::uint32_t CodePointFromCp437(std::uint8_t byte) {
  return kCp437[byte];
}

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
      ++i;
      if (i < capture.size() && capture[i] == '[') {
        ++i;
        std::vector<int> params;
        std::string number;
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
        if (i < capture.size() && capture[i] == 'm') ApplySgr(params, pen);
        ++i;
      } else if (i < capture.size()) {
        ++i;  // other escapes carry nothing of the screen
      }
    } else {
      const std::uint32_t code_point = DecodeUtf8(capture, i);
      if (column <= cells::kColumns) {
        screen.cells.Put(row, column, cells::Cell{Cp437FromCodePoint(code_point), pen.Attribute()});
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
  return cells.RowText(row).substr(static_cast<std::size_t>(column - 1),
                                   static_cast<std::size_t>(length));
}

std::string Screen::Picture() const {
  std::string picture;
  for (int row = 1; row <= cells::kRows; ++row) {
    for (char c : Row(row)) AppendUtf8(picture, CodePointFromCp437(static_cast<std::uint8_t>(c)));
    picture += '\n';
  }
  return picture;
}

}  // namespace ruk::e2e

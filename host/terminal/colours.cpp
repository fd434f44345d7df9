/*
 * Builds the SGR escape sequence that takes the terminal's pen from one DOS attribute byte to
 * another. AppendAttributeChange splits the bytes into foreground, background and blink, and
 * AppendParameter joins the parts that differ. Each colour is worded for the palette in use, as a
 * standard SGR number or as exact VGA values.
 */
#include "host/terminal/colours.h"

#include <cstring>

#include "cells/palette.h"

namespace ruk::host::terminal {
namespace {

// The first parameter opens the sequence and later ones follow a semicolon; the caller adds the
// final m.
void AppendParameter(std::string& out, bool& first, const std::string& parameter) {
  out += first ? "\x1b[" : ";";
  out += parameter;
  first = false;
}

std::string RgbParameter(int selector, int colour) {
  const std::uint32_t rgb = VgaRgb(colour);
  // Selector 38 with 0xAA0000 gives 38;2;170;0;0.
  return std::to_string(selector) + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

std::string Foreground(int colour, Palette palette) {
  if (palette == Palette::kTrueColor) return RgbParameter(38, colour);
  // DOS 12 is bright red: 90 + 1 = 91.
  const int base = colour < 8 ? 30 : 90;
  return std::to_string(base + cells::kAnsiDosSwap[static_cast<std::size_t>(colour & 7)]);
}

std::string Background(int colour, Palette palette) {
  if (palette == Palette::kTrueColor) return RgbParameter(48, colour);
  return std::to_string(40 + cells::kAnsiDosSwap[static_cast<std::size_t>(colour & 7)]);
}

}  // namespace

Palette PaletteFor(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return Palette::kTrueColor;
  return Palette::kSixteen;
}

std::uint32_t VgaRgb(int colour) {
  return cells::kVgaRgb[static_cast<std::size_t>(colour & 15)];
}

void AppendAttributeChange(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to,
                           Palette palette) {
  // An unknown pen never equals `to`; for equal ones, going on would append a stray m.
  if (from == to) return;
  const int foreground = to & 0x0F;
  const int background = (to >> 4) & 0x07;
  const bool blink = (to & 0x80) != 0;
  bool first = true;
  if (!from) {
    // The reset also ends any blink, so only blink switched on needs a parameter.
    AppendParameter(out, first, "0");
    if (blink) AppendParameter(out, first, "5");
    AppendParameter(out, first, Foreground(foreground, palette));
    AppendParameter(out, first, Background(background, palette));
  } else {
    // From 0x07 to 0x17 only the background differs, giving ESC [44m with sixteen colours.
    if (((*from & 0x80) != 0) != blink) AppendParameter(out, first, blink ? "5" : "25");
    if ((*from & 0x0F) != foreground) AppendParameter(out, first, Foreground(foreground, palette));
    if (((*from >> 4) & 0x07) != background)
      AppendParameter(out, first, Background(background, palette));
  }
  out += 'm';
}

}  // namespace ruk::host::terminal

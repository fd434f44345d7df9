#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ruk::host::terminal {

// How colours are spoken to the terminal: the 16 standard SGR colours, or the VGA
// palette's exact values as 24-bit colours.
enum class Palette { kSixteen, kTrueColor };

// 24-bit colours when COLORTERM (`colorterm`, may be null) is "truecolor" or "24bit".
Palette PaletteFor(const char* colorterm);

// The VGA colour of DOS colour number 0-15 as 0xRRGGBB.
std::uint32_t VgaRgb(int colour);

// Appends the SGR sequence that turns the terminal's pen from attribute `from` (none: not
// known) into attribute `to` (bits 0-3 foreground, 4-6 background, 7 blink), naming only
// what changes; nothing when they are equal.
void AppendAttributeChange(std::string& out, std::optional<std::uint8_t> from, std::uint8_t to,
                           Palette palette);

}  // namespace ruk::host::terminal

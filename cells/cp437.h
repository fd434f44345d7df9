#pragma once

#include <cstdint>

namespace ruk::cells {

// The Unicode character code page 437 shows for `byte`: its glyphs for 01h-1Fh and 7Fh as
// well, so that no cell ever reaches the terminal as a control code (00h shows as a blank).
char32_t GlyphOf(std::uint8_t byte);

// The code page 437 byte showing `code_point` (printable ASCII as itself), '?' when the
// code page has none: what a typed or child-written character becomes. Control characters
// have no byte.
std::uint8_t Cp437Of(char32_t code_point);

}  // namespace ruk::cells

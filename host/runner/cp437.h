#pragma once

#include <cstdint>

namespace ruk::host::runner {

// The code page 437 byte showing Unicode character `code_point` ('?' when the code page has
// none). Control characters have no byte: they never reach the cell buffer as text.
std::uint8_t Cp437FromUnicode(std::uint32_t code_point);

// The Unicode character code page 437 shows for `byte` (its glyphs for 01h-1Fh and 7Fh).
std::uint32_t UnicodeFromCp437(std::uint8_t byte);

}  // namespace ruk::host::runner

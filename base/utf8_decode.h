#pragma once

#include <cstddef>
#include <string_view>

namespace ruk::base {

// The bytes of the UTF-8 character a byte starts: 1 for ASCII, 2 to 4 for a lead byte
// (C2h-F4h), 0 for a byte no character starts with (a continuation byte, C0h, C1h, F5h-FFh).
std::size_t Utf8Length(unsigned char lead);

struct Utf8Character {
  std::size_t length = 0;  // bytes taken; 0 when the text does not start with a whole sequence
  char32_t code = 0;       // the code point the bytes spell, valid or not
  bool valid = false;      // false also for an overlong form, a surrogate, or past U+10FFFF
};

// The character at the start of `text`. A sequence cut short or broken by a byte that does
// not continue it has no length; a whole sequence that spells no character has its length
// and its code, but is not valid, so that a caller can still tell what a terminal would make
// of it.
Utf8Character DecodeUtf8(std::string_view text);

}  // namespace ruk::base

/*
 * Turns text of unknown content into something a terminal can print without acting on it. The loop
 * decodes one UTF-8 character at a time, then escapes it as hex, doubles it if it is a backslash,
 * or copies it.
 */
#include "base/display_text.h"

#include <cstdio>

#include "base/utf8_decode.h"

namespace ruk::base {

std::string EscapedForDisplay(std::string_view text, Backslashes backslashes,
                              Characters characters) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Character c = DecodeUtf8(text.substr(i));
    const bool shown = c.valid && (c.length == 1 || characters == Characters::kUtf8);
    const bool control = c.code < 0x20 || c.code == 0x7F || (c.code >= 0x80 && c.code < 0xA0);
    if (!shown || control) {
      // A valid control is escaped whole, so U+009B (bytes C2 9B) becomes \xC2\x9B. Otherwise just
      // one byte is taken and decoding resumes at the next.
      const std::size_t escaped = shown ? c.length : 1;
      for (std::size_t j = 0; j < escaped; ++j) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i + j]));
        out += hex;
      }
      i += escaped;
    } else if (c.code == '\\' && backslashes == Backslashes::kDoubled) {
      out += "\\\\";
      i += 1;
    } else {
      out.append(text.substr(i, c.length));
      i += c.length;
    }
  }
  return out;
}

}  // namespace ruk::base

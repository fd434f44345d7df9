/*
 * Escapes a name byte by byte, so that control bytes show as text; bytes from 0x80 up pass
 * unchanged.
 */
#include "tools/ziparchive/shown_name.h"

#include <cstdio>

namespace ruk::ziparchive {

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      shown += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Room for four characters, such as \x0A for a newline, and the terminating null.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace ruk::ziparchive

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/display_text.h"

namespace ruk::tools::scanner {

// Lines land in an 80-column log; one column is kept free so that a full line never
// makes the terminal wrap on its own.
inline constexpr std::size_t kLineColumns = 79;

// A host name as it may be shown: control bytes (C0, DEL, and C1 in UTF-8) and bytes
// that are not UTF-8 become \xNN; a backslash becomes \\ so that the escaping reads back.
inline std::string Escaped(std::string_view name) {
  return base::EscapedForDisplay(name);
}
// A DOS path or name as RUK gave it: escaped as above, but its backslashes, which separate
// a DOS path's parts, kept as they are.
inline std::string EscapedDos(std::string_view text) {
  return base::EscapedForDisplay(text, base::Backslashes::kKept);
}

// One line of (escaped) text in lines of at most `columns` columns: broken after a blank
// where one is near, else anywhere; continuation lines start with two blanks.
std::vector<std::string> Fitted(std::string_view line, std::size_t columns = kLineColumns);

// The columns a UTF-8 text takes (a wide character counted as two).
std::size_t Columns(std::string_view text);

}  // namespace ruk::tools::scanner

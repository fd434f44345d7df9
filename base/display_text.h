#pragma once

#include <string>
#include <string_view>

namespace ruk::base {

// How a text is shown beyond the control bytes, which are always escaped.
enum class Backslashes {
  kDoubled,  // a backslash as \\, so that the escaping reads back (host names)
  kKept,     // as it is, where it separates a DOS path's parts
};
enum class Characters {
  kUtf8,   // valid UTF-8 shown as it is
  kAscii,  // every byte past ASCII escaped too, for text whose encoding is unknown
};

// A name as it may be printed or logged, so that it can never move the cursor or pass for
// a message of its own: control bytes (C0, DEL, and C1 in UTF-8) and bytes that are not
// UTF-8 become \xNN, a byte at a time.
std::string EscapedForDisplay(std::string_view text,
                              Backslashes backslashes = Backslashes::kDoubled,
                              Characters characters = Characters::kUtf8);

}  // namespace ruk::base

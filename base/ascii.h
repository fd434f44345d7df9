#pragma once

#include <string>
#include <string_view>

namespace ruk::base {

// ASCII upper case, whatever the locale says: DOS names, drive letters, tool names and
// answers compare in it. Every other byte (code page 437 letters too) stays as it is.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace ruk::base

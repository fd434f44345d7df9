#include "host/dosview/patterns.h"

#include <array>

#include "base/ascii.h"

namespace ruk::host::dosview {
namespace {

// The eleven-character field form of a name: 8 for the name, 3 for the extension, blank
// filled, upper-cased, "*" turned into "?" up to the end of its field.
using Fields = std::array<char, 11>;

void Fill(std::string_view part, char* field, std::size_t width) {
  std::size_t i = 0;
  for (char c : part) {
    if (i == width) break;
    if (c == '*') {
      while (i < width) field[i++] = '?';
      break;
    }
    field[i++] = base::AsciiUpper(c);
  }
  while (i < width) field[i++] = ' ';
}

Fields ToFields(std::string_view name) {
  Fields fields{};
  // "." and ".." are names of their own, without extension.
  std::size_t dot = (name == "." || name == "..") ? std::string_view::npos : name.find('.');
  Fill(name.substr(0, dot), fields.data(), 8);
  Fill(dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1), fields.data() + 8,
       3);
  return fields;
}

}  // namespace

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchesPattern(std::string_view pattern, std::string_view dos_name) {
  const Fields wanted = ToFields(pattern);
  const Fields name = ToFields(dos_name);
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != '?' && wanted[i] != name[i]) return false;
  }
  return true;
}

}  // namespace ruk::host::dosview

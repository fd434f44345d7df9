#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace ruk::testing {

// A parameterised test's name from its index and a file name or path: letters, digits and
// '_' only, numbered so that each stays unique.
inline std::string ParamName(std::size_t index, std::string_view text) {
  std::string name = std::to_string(index) + "_";
  for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace ruk::testing

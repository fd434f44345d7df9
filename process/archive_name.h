#pragma once

#include <string>

namespace ruk::process {

// A table row's name as command lines and messages use it: without its filling blanks.
inline std::string BlankFreeName(const std::string& stored) {
  const auto end = stored.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : stored.substr(0, end + 1);
}

}  // namespace ruk::process

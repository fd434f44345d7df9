#pragma once

#include <string>
#include <string_view>

#include "base/display_text.h"

namespace ruk::tools::ziparchive {

// A host name as the archive tools print it: control bytes and bytes that are not UTF-8
// escaped, backslashes doubled.
inline std::string ShownName(std::string_view name) {
  return base::EscapedForDisplay(name);
}

}  // namespace ruk::tools::ziparchive

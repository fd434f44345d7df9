#pragma once

#include <string>
#include <string_view>

namespace ruk::ziparchive {

// A host name as it may be printed: control bytes and backslashes written as escapes, so that
// a name can never move the cursor or pass for a message of its own.
std::string ShownName(std::string_view name);

}  // namespace ruk::ziparchive

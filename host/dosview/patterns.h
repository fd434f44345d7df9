#pragma once

#include <string_view>

// DOS wildcards: "*" fills the rest of the name or extension field, "?" matches any one
// character (or none at the end of a field). Name and extension are matched separately and
// without regard to case, so "*.ZIP" matches data.zip and "*.*" matches every entry.
namespace ruk::host::dosview {

bool HasWildcards(std::string_view text);
bool MatchesPattern(std::string_view pattern, std::string_view dos_name);

}  // namespace ruk::host::dosview

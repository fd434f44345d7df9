#pragma once

#include <string>

namespace ruk::cells {

// Appends `code_point` (at most 10FFFFh, no surrogate) as UTF-8, which RUK speaks to the
// terminal whatever the locale says.
void AppendUtf8(std::string& out, char32_t code_point);

// The length of the UTF-8 form of `code_point`.
int Utf8Length(char32_t code_point);

}  // namespace ruk::cells

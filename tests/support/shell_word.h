#pragma once

#include <string>
#include <string_view>

namespace ruk::testing {

// A shell word that stands for `text` exactly, whatever it holds (blanks, quotes, '$',
// backslashes, any byte but NUL): 'text' with every ' written '\''. Every path a test
// splices into a shell line goes through here, so that a clone or a temporary directory
// at any path runs the same line.
std::string ShellQuote(std::string_view text);

}  // namespace ruk::testing

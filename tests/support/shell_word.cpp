/*
 * Single-quotes text, closing and reopening the quotes around each quote inside: a'b becomes
 * 'a'\''b'.
 */
#include "tests/support/shell_word.h"

namespace ruk::testing {

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace ruk::testing

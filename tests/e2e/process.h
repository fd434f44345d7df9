#pragma once

#include <string>
#include <vector>

#include "tests/support/shell_word.h"

namespace ruk::e2e {

// Runs a program (looked up in PATH) with these arguments, no shell in between, and
// waits for it. Returns its exit status (128 + n when signal n ended it, -1 when it could
// not be started); its standard output goes to `output` when given.
int RunProcess(const std::vector<std::string>& arguments, std::string* output = nullptr);

// The flows' shell lines quote with the one helper of every test.
using testing::ShellQuote;

}  // namespace ruk::e2e

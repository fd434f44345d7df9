#pragma once

#include <string>
#include <vector>

namespace ruk::e2e {

// Runs a program (looked up in PATH) with these arguments, no shell in between, and
// waits for it. Returns its exit status (128 + n when signal n ended it, -1 when it could
// not be started); its standard output goes to `output` when given.
int RunProcess(const std::vector<std::string>& arguments, std::string* output = nullptr);

// A shell word that stands for `text` exactly: 'text' with every ' escaped.
std::string ShellQuote(const std::string& text);

}  // namespace ruk::e2e

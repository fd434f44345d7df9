#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruk::host::runner {

// A DOS command line taken apart: words split at blanks (and tabs), with "<", ">" and ">>"
// redirections recognised with or without blanks around them. Nothing else is syntax:
// quotes, ";", "|", "&", "$" and backticks are characters of words like any other.
struct CommandLine {
  std::vector<std::string> words;  // the program first
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool append = false;  // ">>"
};

// Empty when a redirection has no target word. A later redirection of the same stream
// replaces an earlier one.
std::optional<CommandLine> SplitCommandLine(std::string_view line);

}  // namespace ruk::host::runner

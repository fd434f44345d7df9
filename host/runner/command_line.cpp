/*
 * Splits a command line in one pass from left to right, with a shared index that the two lambdas
 * advance; each turn of the loop takes either a word or a redirection with its target.
 */
#include "host/runner/command_line.h"

namespace ruk::host::runner {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsOperator(char c) {
  return c == '<' || c == '>';
}

}  // namespace

std::optional<CommandLine> SplitCommandLine(std::string_view line) {
  CommandLine result;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < line.size() && IsBlank(line[i])) ++i;
  };
  // Stops at an operator as well as a blank, so "a>b" gives the word "a" and the output "b".
  auto take_word = [&] {
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]) && !IsOperator(line[i])) ++i;
    return std::string(line.substr(start, i - start));
  };
  for (;;) {
    skip_blanks();
    if (i >= line.size()) break;
    if (!IsOperator(line[i])) {
      result.words.push_back(take_word());
      continue;
    }
    const bool is_input = line[i] == '<';
    bool append = false;
    ++i;
    if (!is_input && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    skip_blanks();
    std::string target = take_word();
    // Empty at the end of the line or before another operator, as in "a >" or "a > < b".
    if (target.empty()) return std::nullopt;
    if (is_input) {
      result.input = std::move(target);
    } else {
      result.output = std::move(target);
      result.append = append;
    }
  }
  return result;
}

}  // namespace ruk::host::runner

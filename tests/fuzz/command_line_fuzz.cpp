// Fuzz target for the DOS command-line splitter, on lines of up to 4,096 bytes. Success is
// reported exactly when every redirection has a target word; then no word or target is
// empty or holds a blank, a tab, "<" or ">", every word is a piece of the line, and the
// line rebuilt from the parts splits into the same parts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/runner/command_line.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using ruk::fuzz::Check;
using ruk::host::runner::CommandLine;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsOperator(char c) {
  return c == '<' || c == '>';
}

// True when every "<", ">" or ">>" is followed, after blanks, by a character of a word.
bool EveryRedirectionHasATarget(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (!IsOperator(line[i])) {
      ++i;
      continue;
    }
    if (line[i] == '>' && i + 1 < line.size() && line[i + 1] == '>') ++i;
    ++i;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || IsOperator(line[i])) return false;
  }
  return true;
}

bool IsPlainWord(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (IsBlank(c) || IsOperator(c)) return false;
  }
  return true;
}

std::string Rebuilt(const CommandLine& parts) {
  std::string line;
  for (const std::string& word : parts.words) line += word + " ";
  if (parts.input) line += "<" + *parts.input + " ";
  if (parts.output) line += (parts.append ? ">>" : ">") + *parts.output;
  return line;
}

bool Same(const CommandLine& a, const CommandLine& b) {
  return a.words == b.words && a.input == b.input && a.output == b.output &&
         (!a.output || a.append == b.append);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto parts = ruk::host::runner::SplitCommandLine(line);
  Check(parts.has_value() == EveryRedirectionHasATarget(line),
        "success exactly when every redirection has a target");
  if (!parts) return 0;
  for (const std::string& word : parts->words) {
    Check(IsPlainWord(word), "a word is not empty and holds no blank, tab, < or >");
    Check(line.find(word) != std::string_view::npos, "a word is a piece of the line");
  }
  Check(!parts->input || IsPlainWord(*parts->input), "the input target is a plain word");
  Check(!parts->output || IsPlainWord(*parts->output), "the output target is a plain word");
  const auto again = ruk::host::runner::SplitCommandLine(Rebuilt(*parts));
  Check(again.has_value() && Same(*again, *parts), "the rebuilt line splits into the same parts");
  return 0;
}

#include "tools/scanner/text.h"

#include "base/utf8_decode.h"

namespace ruk::tools::scanner {

namespace {

// The length of the valid UTF-8 sequence at `at` (0 when there is none), and its code point.
std::size_t SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
  const base::Utf8Character c = base::DecodeUtf8(text.substr(at));
  code = c.code;
  return c.valid ? c.length : 0;
}

bool IsWide(char32_t code) {
  // A generous reading of the wide ranges: counting a narrow character as wide only
  // shortens a line.
  return code >= 0x1100 && !(code >= 0x2000 && code < 0x2E80) &&
         !(code >= 0xA4D0 && code < 0xAC00) && !(code >= 0xD7B0 && code < 0xF900) &&
         !(code >= 0xFB00 && code < 0xFE10);
}

}  // namespace

std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = SequenceAt(text, i, code);
    columns += length != 0 && IsWide(code) ? 2u : 1u;
    i += length == 0 ? 1 : length;
  }
  return columns;
}

std::vector<std::string> Fitted(std::string_view line, std::size_t columns) {
  constexpr std::string_view kIndent = "  ";
  std::vector<std::string> lines;
  std::string current;
  std::size_t used = 0;
  std::size_t last_blank = std::string::npos;  // in `current`, a blank after the indent
  const std::size_t indent_columns = kIndent.size();
  for (std::size_t i = 0; i < line.size();) {
    char32_t code = 0;
    std::size_t length = SequenceAt(line, i, code);
    const std::size_t width = length != 0 && IsWide(code) ? 2u : 1u;
    if (length == 0) length = 1;
    if (used + width > columns) {
      std::string rest;
      // Break after the last blank when it leaves at least half a line here.
      if (last_blank != std::string::npos && last_blank >= columns / 2) {
        rest = current.substr(last_blank + 1);
        current.resize(last_blank);
      }
      lines.push_back(current);
      current = std::string(kIndent) + rest;
      used = indent_columns + Columns(rest);
      last_blank = std::string::npos;
    }
    if (code == ' ' && length == 1) last_blank = current.size();
    current.append(line.substr(i, length));
    used += width;
    i += length;
  }
  lines.push_back(current);
  return lines;
}

}  // namespace ruk::tools::scanner

#include "tools/scanner/text.h"

#include <cstdio>

namespace ruk::tools::scanner {

namespace {

// The length of the valid UTF-8 sequence at `at` (0 when there is none), and its code point.
std::size_t SequenceAt(std::string_view text, std::size_t at, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsWide(char32_t code) {
  // A generous reading of the wide ranges: counting a narrow character as wide only
  // shortens a line.
  return code >= 0x1100 && !(code >= 0x2000 && code < 0x2E80) &&
         !(code >= 0xA4D0 && code < 0xAC00) && !(code >= 0xD7B0 && code < 0xF900) &&
         !(code >= 0xFB00 && code < 0xFE10);
}

void AppendHex(std::string& out, unsigned char byte) {
  char buffer[5];
  std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
  out += buffer;
}

std::string EscapedText(std::string_view name, bool double_backslashes) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    char32_t code = 0;
    const std::size_t length = SequenceAt(name, i, code);
    const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
    if (length == 0 || control) {
      const std::size_t bad = length == 0 ? 1 : length;
      for (std::size_t j = 0; j < bad; ++j) AppendHex(out, static_cast<unsigned char>(name[i + j]));
      i += bad;
    } else if (code == '\\' && double_backslashes) {
      out += "\\\\";
      i += 1;
    } else {
      out.append(name.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace

std::string Escaped(std::string_view name) {
  return EscapedText(name, true);
}

std::string EscapedDos(std::string_view text) {
  return EscapedText(text, false);
}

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

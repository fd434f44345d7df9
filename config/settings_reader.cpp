/*
 * Turns the bytes of the settings file into seven texts and back. ReadSettings pulls the fields
 * one by one from a FieldReader, whose position only moves forward, and hands them over together.
 * SettingsLine writes the quoted form that the reader takes apart again.
 */
#include "config/settings_reader.h"

#include <array>
#include <utility>

#include "errors/errors.h"

namespace ruk::config {
namespace {
constexpr char kQuote = '"';
constexpr char kCtrlZ = '\x1A';
}  // namespace

FieldReader::FieldReader(std::string_view bytes) : bytes_(bytes) {
  // A Ctrl-Z is the end of the file, whatever follows it.
  if (const std::size_t end = bytes_.find(kCtrlZ); end != std::string_view::npos) {
    bytes_ = bytes_.substr(0, end);
  }
}

std::optional<std::string> FieldReader::Next() {
  while (!AtEnd() && bytes_[position_] == ' ') ++position_;
  if (AtEnd()) return std::nullopt;
  if (bytes_[position_] == kQuote) return Quoted();
  return Unquoted();
}

std::string FieldReader::Quoted() {
  ++position_;  // the opening quote
  const std::size_t close = bytes_.find(kQuote, position_);
  // Without a closing quote the field takes all the remaining bytes, so the following Next finds
  // the end and returns none.
  if (close == std::string_view::npos) {
    std::string text(bytes_.substr(position_));
    position_ = bytes_.size();
    return text;
  }
  std::string text(bytes_.substr(position_, close - position_));
  position_ = close + 1;
  while (!AtEnd() && bytes_[position_] == ' ') ++position_;
  if (AtEnd()) return text;
  // Any other character stays where it is and begins the next field: "Yes"No reads as Yes, then
  // No.
  if (bytes_[position_] == ',') {
    ++position_;
  } else if (bytes_[position_] == '\r') {
    ++position_;
    if (!AtEnd() && bytes_[position_] == '\n') ++position_;
  }
  return text;
}

std::string FieldReader::Unquoted() {
  std::string raw;
  bool after_lf = false;
  while (!AtEnd()) {
    const char c = bytes_[position_++];
    if (c == ',') break;
    if (c == '\r') {
      if (after_lf) {  // LF CR inside a field: both dropped
        after_lf = false;
        continue;
      }
      if (!AtEnd() && bytes_[position_] == '\n') ++position_;
      break;
    }
    after_lf = c == '\n';
    if (!after_lf) raw += c;
  }
  const std::size_t first = raw.find_first_not_of(" \t\n");
  // An empty field, as between two commas, is a text like any other and counts towards the seven.
  if (first == std::string::npos) return "";
  const std::size_t last = raw.find_last_not_of(' ');
  std::string value = raw.substr(first, last + 1 - first);
  // Next skips blanks but not tabs, so a tab before the quote brings a quoted text here. In "Yes"
  // the closing quote is at index 4, and substr(1, 3) gives Yes.
  if (value.front() == kQuote) {
    const std::size_t close = value.find(kQuote, 1);
    value = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return value;
}

int ReadSettings(std::string_view bytes, Settings& settings) {
  FieldReader reader(bytes);
  std::array<std::string, 7> fields;
  for (auto& field : fields) {
    std::optional<std::string> next = reader.Next();
    if (!next) return errors::kInputPastEnd;
    field = std::move(*next);
  }
  settings = SettingsFromTexts(std::move(fields));
  return 0;
}

std::string SettingsLine(const Settings& settings) {
  std::string line;
  bool first = true;
  for (const std::string_view field : SettingsTexts(settings)) {
    if (!first) line += ',';
    first = false;
    line += kQuote;
    line += field;
    line += kQuote;
  }
  line += "\r\n";
  return line;
}

}  // namespace ruk::config

/*
 * Applies one key at a time to the typed text and its cursor, and tells the caller what to do
 * next: redraw, sound the bell, finish or break off. Apply sorts keys into two-byte scan codes,
 * control characters and text. Whatever adds characters goes through Put, the one place that
 * checks the length, and the cursor stays between 0 and the text's length throughout.
 */
#include "screen/line_entry.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "host/scan_codes.h"

namespace ruk::screen {
namespace {

constexpr char kCtrlC = '\x03';
constexpr char kBackspace = '\x08';
constexpr char kTab = '\x09';
constexpr char kEnter = '\x0D';
constexpr char kEscape = '\x1B';

constexpr std::size_t kTabStop = 8;

// ASCII letters and digits only, so the underscore in "READ_ME" parts two words.
bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool LineEntry::Put(std::string_view characters) {
  const std::size_t length = insert_ ? text_.size() + characters.size()
                                     : std::max(text_.size(), cursor_ + characters.size());
  if (length > kMaxLength) return false;
  if (insert_) {
    text_.insert(cursor_, characters);
  } else {
    // Overwrites up to the end of the text and appends the rest: with 10 characters and the cursor
    // at 8, putting 8 replaces 2 and gives 16.
    text_.replace(cursor_, std::min(characters.size(), text_.size() - cursor_), characters);
  }
  cursor_ += characters.size();
  return true;
}

// Skips separators, then the word before them: in "ab  cd" the cursor goes from 6 to 4, then to 0.
void LineEntry::WordLeft() {
  while (cursor_ > 0 && !IsWordCharacter(text_[cursor_ - 1])) --cursor_;
  while (cursor_ > 0 && IsWordCharacter(text_[cursor_ - 1])) --cursor_;
}

void LineEntry::WordRight() {
  while (cursor_ < text_.size() && IsWordCharacter(text_[cursor_])) ++cursor_;
  while (cursor_ < text_.size() && !IsWordCharacter(text_[cursor_])) ++cursor_;
}

LineEntry::Outcome LineEntry::Apply(std::string_view key) {
  if (key.size() == 2 && key[0] == '\0') {
    switch (static_cast<std::uint8_t>(key[1])) {
      using namespace host::scan;
      case kLeft:
        if (cursor_ > 0) --cursor_;
        return Outcome::kEdited;
      case kRight:
        if (cursor_ < text_.size()) {
          ++cursor_;
          return Outcome::kEdited;
        }
        // Behind the last character, moving right lengthens the entry by a blank.
        return Put(" ") ? Outcome::kEdited : Outcome::kBell;
      case kHome:
        cursor_ = 0;
        return Outcome::kEdited;
      case kEnd:
        cursor_ = text_.size();
        return Outcome::kEdited;
      case kCtrlLeft:
        WordLeft();
        return Outcome::kEdited;
      case kCtrlRight:
        WordRight();
        return Outcome::kEdited;
      case kCtrlEnd:
        text_.erase(cursor_);
        return Outcome::kEdited;
      case kDelete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        return Outcome::kEdited;
      case kInsert:
        insert_ = !insert_;
        return Outcome::kEdited;
      case kUp:
      case kDown:
        return Outcome::kBell;
      default:
        return Outcome::kIgnored;
    }
  }
  if (key.size() != 1) return Outcome::kIgnored;
  const char c = key[0];
  switch (c) {
    case kEnter:
      return Outcome::kEnter;
    case kCtrlC:
      return Outcome::kBreak;
    case kBackspace:
      if (cursor_ > 0) {
        --cursor_;
        text_.erase(cursor_, 1);
      } else if (!text_.empty()) {
        // At the start nothing stands before the cursor, so the first character goes instead.
        text_.erase(0, 1);
      }
      return Outcome::kEdited;
    case kEscape:
      text_.clear();
      cursor_ = 0;
      return Outcome::kEdited;
    case kTab: {
      // The next multiple of 8: from 5 it is 8, three blanks; from 8 it is 16. From 250 it is 256,
      // which Put refuses.
      const std::size_t stop = (cursor_ / kTabStop + 1) * kTabStop;
      return Put(std::string(stop - cursor_, ' ')) ? Outcome::kEdited : Outcome::kBell;
    }
    default:
      break;
  }
  // Unsigned, so that characters from 80h up are not taken for negative values and ignored.
  if (static_cast<unsigned char>(c) < 0x20) return Outcome::kIgnored;
  return Put(key) ? Outcome::kEdited : Outcome::kBell;
}

}  // namespace ruk::screen

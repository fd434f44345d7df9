#include "host/terminal/key_table.h"

#include <optional>
#include <vector>
#include "base/ascii.h"

#include "host/scan_codes.h"

namespace ruk::host::terminal {
namespace {

std::string Scan(int code) {
  return scan::Key(static_cast<std::uint8_t>(code));
}

using scan::kCtrlEnd;
using scan::kCtrlHome;
using scan::kCtrlLeft;
using scan::kCtrlRight;
using scan::kDelete;
using scan::kDown;
using scan::kEnd;
using scan::kF1;
using scan::kF11;
using scan::kF12;
using scan::kHome;
using scan::kInsert;
using scan::kLeft;
using scan::kPgDn;
using scan::kPgUp;
using scan::kRight;
using scan::kUp;

// Modifier parameters of xterm's encoding: 1 none, 2 Shift, 5 Ctrl.
constexpr int kNoModifier = 1;
constexpr int kShift = 2;
constexpr int kCtrl = 5;

// Parameters "a;b;c" as numbers (an empty one is 0); none when the body holds anything
// else (a private marker, an intermediate, a sub-parameter).
std::optional<std::vector<int>> Parameters(std::string_view body) {
  std::vector<int> values{0};
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (values.back() > 9999) return std::nullopt;
      values.back() = values.back() * 10 + (c - '0');
    } else if (c == ';') {
      values.push_back(0);
    } else {
      return std::nullopt;
    }
  }
  return values;
}

// A cursor or editing key with its modifier: Shift gives the plain key, as on the PC; Ctrl
// gives the four Ctrl keys of the table; other combinations are unknown.
std::string Navigation(int code, int modifier) {
  if (modifier == kNoModifier || modifier == kShift || modifier == 0) return Scan(code);
  if (modifier == kCtrl) {
    switch (code) {
      case kLeft:
        return Scan(kCtrlLeft);
      case kRight:
        return Scan(kCtrlRight);
      case kEnd:
        return Scan(kCtrlEnd);
      case kHome:
        return Scan(kCtrlHome);
      default:
        break;
    }
  }
  return kUnknownKey;
}

std::string Function(int number, int modifier) {
  if (modifier != kNoModifier && modifier != 0) return kUnknownKey;
  if (number <= 10) return Scan(kF1 + number - 1);
  return Scan(number == 11 ? kF11 : kF12);
}

// Keys named by a final letter: cursor keys, Home, End, and F1-F4 (with a modifier in CSI
// form; plain in SS3 form).
std::string LetterKey(char final_byte, int modifier, bool function_keys_plain) {
  switch (final_byte) {
    case 'A':
      return Navigation(kUp, modifier);
    case 'B':
      return Navigation(kDown, modifier);
    case 'C':
      return Navigation(kRight, modifier);
    case 'D':
      return Navigation(kLeft, modifier);
    case 'H':
      return Navigation(kHome, modifier);
    case 'F':
      return Navigation(kEnd, modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      if (!function_keys_plain && modifier == 0) return kUnknownKey;
      return Function(final_byte - 'P' + 1, modifier);
    default:
      return kUnknownKey;
  }
}

// The VT220 form ESC [ n ~ .
std::string TildeKey(int number, int modifier) {
  switch (number) {
    case 1:
    case 7:
      return Navigation(kHome, modifier);
    case 2:
      return Navigation(kInsert, modifier);
    case 3:
      return Navigation(kDelete, modifier);
    case 4:
    case 8:
      return Navigation(kEnd, modifier);
    case 5:
      return Navigation(kPgUp, modifier);
    case 6:
      return Navigation(kPgDn, modifier);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return Function(number - 10, modifier);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return Function(number - 11, modifier);
    case 23:
      return Function(11, modifier);
    case 24:
      return Function(12, modifier);
    default:
      return kUnknownKey;
  }
}

}  // namespace

std::string KeyOfCsi(std::string_view body, char final_byte) {
  const auto parameters = Parameters(body);
  if (!parameters || parameters->size() > 2) return kUnknownKey;
  const int first = (*parameters)[0];
  const int modifier = parameters->size() == 2 ? (*parameters)[1] : 0;
  if (final_byte == '~') return TildeKey(first, modifier);
  // rxvt: Ctrl with Home and End as ESC [ 7 ^ and ESC [ 8 ^, Shift with the cursor keys as
  // ESC [ a-d.
  if (final_byte == '^' && parameters->size() == 1) {
    if (first == 7) return Scan(kCtrlHome);
    if (first == 8) return Scan(kCtrlEnd);
    return kUnknownKey;
  }
  if (final_byte >= 'a' && final_byte <= 'd' && body.empty())
    return LetterKey(base::AsciiUpper(static_cast<char>(final_byte)), kShift, false);
  // Letter keys carry no number but 1 before a modifier.
  if (first > 1 || (first == 1 && modifier == 0)) return kUnknownKey;
  return LetterKey(final_byte, modifier, false);
}

std::string KeyOfSs3(std::string_view body, char final_byte) {
  const auto parameters = Parameters(body);
  if (!parameters || parameters->size() > 2) return kUnknownKey;
  // Old xterms put the modifier alone (ESC O 5 C), newer ones after a 1.
  const int modifier = parameters->size() == 2 ? (*parameters)[1] : (*parameters)[0];
  if (parameters->size() == 2 && (*parameters)[0] > 1) return kUnknownKey;
  // rxvt: Ctrl with the cursor keys as ESC O a-d.
  if (body.empty()) {
    if (final_byte == 'c') return Scan(kCtrlRight);
    if (final_byte == 'd') return Scan(kCtrlLeft);
  }
  return LetterKey(final_byte, modifier, true);
}

std::string KeyOfLinuxFunction(char final_byte) {
  if (final_byte >= 'A' && final_byte <= 'E') return Scan(kF1 + (final_byte - 'A'));
  return kUnknownKey;
}

std::string AltKey(char character) {
  // The rows are in lower case: a letter of either case finds its key.
  for (const scan::AltRow& row : scan::kAltRows) {
    for (std::size_t at = 0; at < row.keys.size(); ++at) {
      if (base::AsciiUpper(row.keys[at]) == base::AsciiUpper(character))
        return Scan(row.first + static_cast<int>(at));
    }
  }
  return kUnknownKey;
}

}  // namespace ruk::host::terminal

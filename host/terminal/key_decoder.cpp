/*
 * Decodes terminal input byte by byte with a state machine whose state outlives each call, so a
 * key may be split between reads. Feed offers a byte to Step, which passes it to the handler of
 * the current state; false means the byte was not consumed, and Ground then decodes it as a fresh
 * start. Finished sequences become keys through the key table, or fill report_ while a cursor
 * report is expected. There is no clock here, so the caller settles held bytes with EndOfBurst or
 * EndOfLongQuiet.
 */
#include "host/terminal/key_decoder.h"

#include <charconv>

#include "base/utf8_decode.h"
#include "cells/cp437.h"
#include "host/terminal/key_table.h"

namespace ruk::host::terminal {
namespace {

using cells::Cp437Of;

constexpr std::uint8_t kEscape = 0x1B;
// Longer bodies are no key; they are still consumed whole.
constexpr std::size_t kLongestBody = 32;

bool IsParameterOrIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool IsFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

void Push(std::deque<std::string>& keys, std::uint8_t byte) {
  keys.emplace_back(1, static_cast<char>(byte));
}

// "row;column" as a cursor report.
std::optional<CursorReport> ParseReport(std::string_view body) {
  const auto semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  CursorReport report;
  const char* end = body.data() + body.size();
  auto [row_end, row_error] = std::from_chars(body.data(), body.data() + semicolon, report.row);
  auto [column_end, column_error] =
      std::from_chars(body.data() + semicolon + 1, end, report.column);
  // Both numbers must fill their side of the semicolon: "12;40" gives row 12, column 40, while
  // "12;40;1" fails because parsing stops before the end. Empty, overflowing, zero and negative
  // numbers fail too.
  if (row_error != std::errc{} || column_error != std::errc{} ||
      row_end != body.data() + semicolon || column_end != end || report.row < 1 ||
      report.column < 1)
    return std::nullopt;
  return report;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::deque<std::string>& keys) {
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (!Step(byte, keys)) Ground(byte, keys);
  }
}

// A pending report query and a stored report survive this. utf8_ may keep old bytes, since Ground
// assigns it anew at each lead byte.
void KeyDecoder::Clear() {
  state_ = State::kGround;
  body_.clear();
  body_overflow_ = false;
}

void KeyDecoder::Ground(std::uint8_t byte, std::deque<std::string>& keys) {
  state_ = State::kGround;
  if (byte == kEscape) {
    state_ = State::kEscape;
  } else if (byte == 0x00) {
    keys.push_back(std::string{'\0', '\x03'});  // Ctrl+@, as the PC gives it
  } else if (byte == 0x0A) {
    Push(keys, 0x0D);
  } else if (byte == 0x7F) {
    Push(keys, 0x08);
  } else if (byte < 0x80) {
    Push(keys, byte);
  } else if (const std::size_t length = base::Utf8Length(byte); length > 1) {
    utf8_.assign(1, static_cast<char>(byte));
    // Counts the continuation bytes still to come: 2 after E2h, which starts a three-byte
    // character.
    utf8_needed_ = length - 1;
    state_ = State::kUtf8;
  } else {
    Push(keys, '?');  // not the start of a UTF-8 character
  }
}

bool KeyDecoder::Step(std::uint8_t byte, std::deque<std::string>& keys) {
  switch (state_) {
    case State::kGround:
      return false;
    case State::kEscape:
      return StepEscape(byte, keys);
    case State::kCsi:
      // '[' is itself in the final byte range, so without this check ESC [ [ A would end at the
      // second '[' and type a stray A.
      if (body_.empty() && !body_overflow_ && byte == '[') {
        state_ = State::kLinuxFunction;
        return true;
      }
      return StepSequence(byte, keys);
    case State::kSs3:
      return StepSequence(byte, keys);
    case State::kLinuxFunction:
      return StepLinuxFunction(byte, keys);
    case State::kUtf8:
      return StepUtf8(byte, keys);
  }
  return false;
}

void KeyDecoder::StartSequence(State sequence) {
  state_ = sequence;
  body_.clear();
  body_overflow_ = false;
}

bool KeyDecoder::StepEscape(std::uint8_t byte, std::deque<std::string>& keys) {
  if (byte == '[') {
    StartSequence(State::kCsi);
    return true;
  }
  if (byte == 'O') {
    StartSequence(State::kSs3);
    return true;
  }
  state_ = State::kGround;
  if (byte >= 0x20 && byte <= 0x7E) {
    keys.push_back(AltKey(static_cast<char>(byte)));
    return true;
  }
  Push(keys, kEscape);  // Escape, then a key of its own
  return false;
}

bool KeyDecoder::StepSequence(std::uint8_t byte, std::deque<std::string>& keys) {
  if (IsParameterOrIntermediate(byte)) {
    if (body_.size() < kLongestBody) {
      body_.push_back(static_cast<char>(byte));
    } else {
      // From the 33rd byte on, the body is no longer stored, but bytes are still consumed up to
      // the final one so that none is typed as a key.
      body_overflow_ = true;
    }
    return true;
  }
  if (IsFinal(byte)) {
    FinishCsi(static_cast<char>(byte), keys);
    return true;
  }
  keys.push_back(kUnknownKey);  // a sequence cut short by another key
  state_ = State::kGround;
  return false;
}

bool KeyDecoder::StepLinuxFunction(std::uint8_t byte, std::deque<std::string>& keys) {
  state_ = State::kGround;
  if (byte >= 0x20 && byte <= 0x7E) {
    keys.push_back(KeyOfLinuxFunction(static_cast<char>(byte)));
    return true;
  }
  keys.push_back(kUnknownKey);
  return false;
}

bool KeyDecoder::StepUtf8(std::uint8_t byte, std::deque<std::string>& keys) {
  // Not a continuation byte: C3h followed by 'A' gives '?', and then Ground decodes the 'A'.
  if ((byte & 0xC0) != 0x80) {
    Push(keys, '?');
    state_ = State::kGround;
    return false;
  }
  utf8_.push_back(static_cast<char>(byte));
  if (--utf8_needed_ > 0) return true;
  state_ = State::kGround;
  const base::Utf8Character c = base::DecodeUtf8(utf8_);
  // The code page's glyphs for 00h-1Fh and 7Fh would arrive as control keys (a typed heart
  // as Ctrl+C ending the program, a house as Delete), so they are not typeable.
  const std::uint8_t byte_of = c.valid ? Cp437Of(c.code) : '?';
  Push(keys, byte_of < 0x20 || byte_of == 0x7F ? '?' : byte_of);
  return true;
}

void KeyDecoder::FinishCsi(char final_byte, std::deque<std::string>& keys) {
  // Read before state_ is reset, because it still selects the key table below.
  const bool csi = state_ == State::kCsi;
  state_ = State::kGround;
  if (body_overflow_) {
    keys.push_back(kUnknownKey);
    return;
  }
  // A body that is no valid report falls through to the key lookup and leaves the query pending.
  if (csi && final_byte == 'R' && expecting_report_) {
    if (auto report = ParseReport(body_)) {
      report_ = report;
      expecting_report_ = false;
      return;
    }
  }
  keys.push_back(csi ? KeyOfCsi(body_, final_byte) : KeyOfSs3(body_, final_byte));
}

void KeyDecoder::EndOfBurst(std::deque<std::string>& keys) {
  switch (state_) {
    case State::kGround:
      break;
    case State::kEscape:
      Push(keys, kEscape);
      break;
    case State::kCsi:
      keys.push_back(body_.empty() && !body_overflow_ ? AltKey('[') : kUnknownKey);
      break;
    case State::kSs3:
      keys.push_back(body_.empty() && !body_overflow_ ? AltKey('O') : kUnknownKey);
      break;
    case State::kLinuxFunction:
      keys.push_back(kUnknownKey);
      break;
    case State::kUtf8:
      Push(keys, '?');
      break;
  }
  Clear();
}

void KeyDecoder::EndOfLongQuiet(std::deque<std::string>& keys) {
  // Spells the held bytes out as keys: ESC [ [ becomes Alt+[ and '['. An overflowed body has lost
  // bytes, so it stays one unknown key.
  if (state_ == State::kCsi || state_ == State::kSs3 || state_ == State::kLinuxFunction) {
    if (body_overflow_) {
      keys.push_back(kUnknownKey);
    } else {
      keys.push_back(AltKey(state_ == State::kSs3 ? 'O' : '['));
      if (state_ == State::kLinuxFunction) Push(keys, '[');
      for (char c : body_) Push(keys, static_cast<std::uint8_t>(c));
    }
    Clear();
    return;
  }
  EndOfBurst(keys);
}

}  // namespace ruk::host::terminal

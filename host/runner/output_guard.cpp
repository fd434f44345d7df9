#include "host/runner/output_guard.h"

#include <algorithm>
#include <iterator>

#include "base/utf8_decode.h"

namespace ruk::host::runner {
namespace {

constexpr unsigned char kEscape = 0x1B;
// libvterm 0.1.4: it keeps 16 parameters; a 17th is written past its array.
constexpr int kMostSeparators = 15;
// A longer control sequence is no sequence a program sends; it is dropped.
constexpr std::size_t kLongestSequence = 256;
// Longer device control strings are none a program sends to a screen like this one.
constexpr std::size_t kLongestString = 1024;
// A repeat never needs more than a whole screen.
constexpr long kMostRepeats = 25 * 80;

bool IsZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF;
}

}  // namespace

void OutputGuard::Screen(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (state_ == State::kGround && utf8_left_ == 0) {
      at = PassPlainRun(bytes, at, out);
      if (at == bytes.size()) break;
    }
    Step(static_cast<unsigned char>(bytes[at]), out);
  }
}

std::size_t OutputGuard::PassPlainRun(std::string_view bytes, std::size_t at, std::string& out) {
  std::size_t end = at;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80 &&
         bytes[end] != static_cast<char>(kEscape))
    ++end;
  if (end == at) return at;
  out.append(bytes.substr(at, end - at));
  for (std::size_t i = end; i > at; --i) {
    const auto byte = static_cast<unsigned char>(bytes[i - 1]);
    if (byte >= 0x20 && byte < 0x7F) {
      last_glyph_.assign(1, static_cast<char>(byte));
      break;
    }
  }
  return end;
}

void OutputGuard::Step(unsigned char byte, std::string& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      break;
    case State::kEscape:
      Escape(byte, out);
      break;
    case State::kSequence:
      Sequence(byte, out);
      break;
    case State::kString:
      String(byte, out);
      break;
    case State::kStringEscape:
      StringEscape(byte, out);
      break;
  }
}

void OutputGuard::StringEscape(unsigned char byte, std::string& out) {
  if (byte == '\\') {
    EndString(out);
    return;
  }
  // Another escape abandons the string.
  state_ = State::kEscape;
  pending_.assign(1, static_cast<char>(kEscape));
  Escape(byte, out);
}

void OutputGuard::Escape(unsigned char byte, std::string& out) {
  if (byte == kEscape) {
    // A new escape abandons this one. Never passed on alone (libvterm 0.1.4: it would join
    // it to whatever is passed next, though the guard took the bytes between for something
    // else).
    pending_.assign(1, static_cast<char>(kEscape));
  } else if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel the escape
    state_ = State::kGround;
    pending_.clear();
    out.push_back(static_cast<char>(byte));
  } else if (byte >= 0x80) {
    // No escape holds it; libvterm passes over it and stays in the escape (in step with
    // libvterm 0.1.4).
  } else if ((byte < 0x20 && byte != kEscape) || byte == 0x7F) {
    // Other controls act at once without ending the escape (DEL is ignored).
    out.push_back(static_cast<char>(byte));
  } else if (byte >= 0x20 && byte <= 0x2F) {
    // Intermediates: libvterm may still take a following "[" as a control sequence (in
    // step with libvterm 0.1.4).
    if (pending_.size() < kLongestSequence) pending_.push_back(static_cast<char>(byte));
  } else if (byte == '[') {
    state_ = State::kSequence;
    pending_.push_back('[');
    plain_ = pending_.size() == 2;
    separators_ = 0;
    drop_ = false;
  } else if (byte == 'P') {  // in step with libvterm 0.1.4: a string after intermediates too
    state_ = State::kString;
    pending_.clear();
    string_.clear();
    string_too_long_ = false;
  } else {
    state_ = State::kGround;
    out += pending_;
    pending_.clear();
    Ground(byte, out);
  }
}

// A device control string, held to its end. libvterm 0.1.4: it keeps only the part of a
// string that came in its last write, so one split between writes could begin anywhere,
// even with a status request.
void OutputGuard::String(unsigned char byte, std::string& out) {
  if (byte == 0x07) {
    EndString(out);
  } else if (byte == kEscape) {
    state_ = State::kStringEscape;
  } else if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel it
    state_ = State::kGround;
    string_.clear();
    out.push_back(static_cast<char>(byte));
  } else if (byte == 0x00 || byte == 0x7F) {
    // not part of the string, for libvterm too
  } else if (byte < 0x20) {  // other controls act at once, as inside any sequence
    out.push_back(static_cast<char>(byte));
  } else if (string_.size() < kLongestString) {
    string_.push_back(static_cast<char>(byte));
  } else {
    string_too_long_ = true;
  }
}

void OutputGuard::EndString(std::string& out) {
  state_ = State::kGround;
  std::string text;
  text.swap(string_);
  // Any other string does nothing on this screen: dropped.
  if (text.rfind("$q", 0) != 0) return;
  const std::string_view setting = std::string_view(text).substr(2);
  // libvterm 0.1.4: a request for any setting but these (colours, margins, cursor style,
  // protection) makes it format a number where text belongs, and crash.
  static constexpr std::string_view kReported[] = {"m", "r", "s", " q", "\"q"};
  if (!string_too_long_ &&
      std::find(std::begin(kReported), std::end(kReported), setting) != std::end(kReported)) {
    out += "\x1bP";  // whole, in one write
    out += text;
    out += "\x1b\\";
  } else if (replier_) {
    replier_("\x1bP0$r\x1b\\");
  }
}

void OutputGuard::Ground(unsigned char byte, std::string& out) {
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_.push_back(static_cast<char>(byte));
      if (--utf8_left_ > 0) return;
      // Judged by the code point the bytes spell, valid or not.
      const char32_t c = base::DecodeUtf8(pending_).code;
      if (c >= 0x80 && c <= 0x9F) {  // libvterm 0.1.4: C1 controls move it left of column 1
        pending_.clear();
        return;
      }
      if (!IsZeroWidth(c)) last_glyph_ = pending_;
      out += pending_;
      pending_.clear();
      return;
    }
    // A character cut short: libvterm makes it a replacement character (in step with
    // libvterm 0.1.4).
    out += pending_;
    pending_.clear();
    utf8_left_ = 0;
  }
  if (byte == kEscape) {
    state_ = State::kEscape;
    pending_.assign(1, static_cast<char>(kEscape));
  } else if (const std::size_t length = base::Utf8Length(byte); length > 1) {
    pending_.assign(1, static_cast<char>(byte));
    utf8_left_ = length - 1;
  } else {
    if (byte >= 0x20 && byte < 0x7F) last_glyph_.assign(1, static_cast<char>(byte));
    out.push_back(static_cast<char>(byte));
  }
}

void OutputGuard::Sequence(unsigned char byte, std::string& out) {
  if (byte == kEscape) {  // a new sequence abandons this one
    state_ = State::kEscape;
    pending_.assign(1, static_cast<char>(kEscape));
    return;
  }
  if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel it
    state_ = State::kGround;
    pending_.clear();
    out.push_back(static_cast<char>(byte));
    return;
  }
  if (byte < 0x20 || byte == 0x7F) {  // other controls act at once, as inside any sequence
    out.push_back(static_cast<char>(byte));
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    EndSequence(byte, out);
    return;
  }
  if (byte >= 0x80) return;  // no sequence holds it: passed over
  if (byte == ';' || byte == ':') ++separators_;
  if (separators_ > kMostSeparators || pending_.size() >= kLongestSequence) drop_ = true;
  if (!drop_) pending_.push_back(static_cast<char>(byte));
}

void OutputGuard::EndSequence(unsigned char final_byte, std::string& out) {
  state_ = State::kGround;
  std::string sequence;
  sequence.swap(pending_);
  if (drop_) return;
  if (final_byte != 'b') {
    sequence.push_back(static_cast<char>(final_byte));
    out += sequence;
    return;
  }
  // The repeat of the last printable character, done here. libvterm 0.1.4: with nothing
  // printable to repeat, it loops for ever.
  if (!plain_) return;
  const std::string_view parameters = std::string_view(sequence).substr(2);
  if (!std::all_of(parameters.begin(), parameters.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return;  // a private or compound form: not a repeat libvterm should see
  }
  long count = 0;
  for (char c : parameters) count = std::min(kMostRepeats, count * 10 + (c - '0'));
  count = std::max(count, 1L);
  if (last_glyph_.empty()) return;
  for (long i = 0; i < count; ++i) out += last_glyph_;
}

}  // namespace ruk::host::runner

#include "host/runner/output_guard.h"

#include <algorithm>

namespace ruk::host::runner {
namespace {

constexpr unsigned char kEscape = 0x1B;
// libvterm keeps 16 parameters; a 17th is written past its array.
constexpr int kMostSeparators = 15;
// A longer control sequence is no sequence a program sends; it is dropped.
constexpr std::size_t kLongestSequence = 256;
// A repeat never needs more than a whole screen.
constexpr long kMostRepeats = 25 * 80;

bool IsZeroWidth(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF;
}

char32_t Decode(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  char32_t c = lead >= 0xF0 ? lead & 0x07u : lead >= 0xE0 ? lead & 0x0Fu : lead & 0x1Fu;
  for (std::size_t i = 1; i < utf8.size(); ++i) {
    c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
  }
  return c;
}

}  // namespace

void OutputGuard::Screen(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (state_) {
      case State::kGround:
        Ground(byte, out);
        break;
      case State::kEscape:
        if (byte == 0x18 || byte == 0x1A) {  // CAN and SUB cancel the escape
          state_ = State::kGround;
          pending_.clear();
          out.push_back(static_cast<char>(byte));
        } else if (byte >= 0x80) {
          // No escape holds it; libvterm passes over it and stays in the escape.
        } else if ((byte < 0x20 && byte != kEscape) || byte == 0x7F) {
          // Other controls act at once without ending the escape (DEL is ignored).
          out.push_back(static_cast<char>(byte));
        } else if (byte >= 0x20 && byte <= 0x2F) {
          // Intermediates: libvterm may still take a following "[" as a control sequence.
          if (pending_.size() < kLongestSequence) pending_.push_back(static_cast<char>(byte));
        } else if (byte == kEscape) {
          // A new escape abandons this one, in libvterm too: nothing of it is passed on, or
          // the lone Escape would join what follows into a sequence of libvterm's own.
          pending_.assign(1, static_cast<char>(kEscape));
        } else if (byte == '[') {
          state_ = State::kSequence;
          pending_.push_back('[');
          plain_ = pending_.size() == 2;
          separators_ = 0;
          drop_ = false;
        } else {
          state_ = State::kGround;
          out += pending_;
          pending_.clear();
          Ground(byte, out);
        }
        break;
      case State::kSequence:
        Sequence(byte, out);
        break;
    }
  }
}

void OutputGuard::Ground(unsigned char byte, std::string& out) {
  if (utf8_left_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_.push_back(static_cast<char>(byte));
      if (--utf8_left_ > 0) return;
      const char32_t c = Decode(pending_);
      if (c >= 0x80 && c <= 0x9F) {  // a C1 control: dropped
        pending_.clear();
        return;
      }
      if (!IsZeroWidth(c)) last_glyph_ = pending_;
      out += pending_;
      pending_.clear();
      return;
    }
    // A character cut short: libvterm makes it a replacement character.
    out += pending_;
    pending_.clear();
    utf8_left_ = 0;
  }
  if (byte == kEscape) {
    state_ = State::kEscape;
    pending_.assign(1, static_cast<char>(kEscape));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    pending_.assign(1, static_cast<char>(byte));
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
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
  // The repeat of the last printable character, done here.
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

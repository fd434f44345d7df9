#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ruk::host::runner {

// Screens a child's output before libvterm parses it, against sequences the installed
// libvterm mishandles: a control sequence with more parameters than it has room for
// (memory corruption), C1 controls encoded in UTF-8 (they move its cursor left of
// column 1), the repeat sequence with nothing printable to repeat (an endless loop), and
// a request for the state of a setting it cannot report (ESC P $ q ... ST: it formats the
// reply with a number where text belongs, and crashes). Such sequences are dropped; a
// repeat is expanded here into the character it repeats; a status request goes on whole
// only for the settings libvterm reports, any other is answered here as a terminal that
// does not know it. Other device control strings do nothing on this screen: dropped.
// Everything else passes unchanged, also when a sequence is split between two reads.
// Each rule that works around libvterm says so with the version it was seen in
// ("libvterm 0.1.4:", the installed one), so that after an upgrade each can be tried
// without the rule; the rules that only keep the guard in step with libvterm's parser say
// so likewise.
class OutputGuard {
 public:
  using Replier = std::function<void(std::string_view reply)>;

  // Appends to `out` what libvterm may be given for `bytes`.
  void Screen(std::string_view bytes, std::string& out);
  // Where the guard's own answers go (none: they are dropped). It is called where the
  // answer belongs among the bytes: what Screen appended to `out` before it is to be
  // parsed before the answer is sent.
  void SetReplier(Replier replier) { replier_ = std::move(replier); }

 private:
  enum class State { kGround, kEscape, kSequence, kString, kStringEscape };

  // Plain ASCII text and controls from `at` passed as they are, a run at a time; returns
  // where the run ends.
  std::size_t PassPlainRun(std::string_view bytes, std::size_t at, std::string& out);
  // One byte, in whatever the guard holds.
  void Step(unsigned char byte, std::string& out);
  void Ground(unsigned char byte, std::string& out);
  void Sequence(unsigned char byte, std::string& out);
  void EndSequence(unsigned char final_byte, std::string& out);
  void Escape(unsigned char byte, std::string& out);
  void String(unsigned char byte, std::string& out);
  void StringEscape(unsigned char byte, std::string& out);
  void EndString(std::string& out);

  State state_ = State::kGround;
  std::string pending_;        // a control sequence, or a UTF-8 character, not yet complete
  std::size_t utf8_left_ = 0;  // continuation bytes still due for the character in pending_
  int separators_ = 0;         // parameter separators of the pending control sequence
  bool drop_ = false;          // the pending control sequence is dropped at its end
  bool plain_ = true;          // it began with ESC [ alone, no intermediates before the [
  std::string last_glyph_;     // the last printable character, for the repeat sequence
  std::string string_;         // a pending device control string, without ESC P (bounded)
  bool string_too_long_ = false;
  Replier replier_;
};

}  // namespace ruk::host::runner

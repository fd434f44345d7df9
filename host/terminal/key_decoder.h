#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::host::terminal {

// Where the terminal said its cursor was (1-based), in answer to a query.
struct CursorReport {
  int row = 1;
  int column = 1;
};

// Turns the bytes typed on the terminal into key texts: one character for a character key
// (Enter 0Dh, also for 0Ah; Backspace 08h, also for 7Fh; Ctrl keys 01h-1Ah), 00h and a scan
// code for the others. Control sequences are delimited by the terminal's grammar and taken
// whole, however the bytes were split between reads; an unknown one is one key 00h 00h.
// UTF-8 is decoded to the code page 437 byte ('?' where the code page has none, and for
// the glyphs of 01h-1Fh, which would otherwise be control keys).
// Pure: no I/O and no clock; the caller says when no byte followed in time.
class KeyDecoder {
 public:
  // Decodes `bytes`, appending every complete key to `keys`. What may still be the start
  // of a longer key is held for the next call.
  void Feed(std::string_view bytes, std::deque<std::string>& keys);
  // True while bytes are held (an Escape, a partial sequence or character).
  bool Holding() const { return state_ != State::kGround; }
  // True while the held bytes are a key of their own if nothing follows them at once: an
  // Escape (the Escape key) or ESC O (Alt+O). Anything further into a sequence or a
  // character is delimited by the grammar alone and waits for its last byte, however late.
  bool AwaitsQuiet() const {
    return state_ == State::kEscape || (state_ == State::kSs3 && body_.empty() && !body_overflow_);
  }
  // No byte will follow the held ones: they are a key of their own (a held Escape alone
  // is the Escape key, ESC O is Alt+O, a cut sequence 00h 00h).
  void EndOfBurst(std::deque<std::string>& keys);
  // No byte has come for long (far beyond any terminal's answer): nothing is still sending
  // the held bytes, so they are the keys they hold (ESC [ 3 5 is Alt+[, 3 and 5).
  void EndOfLongQuiet(std::deque<std::string>& keys);
  // Forgets held bytes.
  void Clear();

  // While expecting, the next cursor-position report (ESC [ row ; column R) answers a
  // query: it is kept for Report() instead of becoming a key.
  void ExpectCursorReport(bool expecting) { expecting_report_ = expecting; }
  const std::optional<CursorReport>& Report() const { return report_; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };
  // Returns false when `byte` did not belong to the held sequence and must be decoded anew.
  bool Step(std::uint8_t byte, std::deque<std::string>& keys);
  // Step in each state that holds bytes.
  bool StepEscape(std::uint8_t byte, std::deque<std::string>& keys);
  bool StepSequence(std::uint8_t byte, std::deque<std::string>& keys);  // CSI or SS3
  bool StepLinuxFunction(std::uint8_t byte, std::deque<std::string>& keys);
  bool StepUtf8(std::uint8_t byte, std::deque<std::string>& keys);
  void StartSequence(State sequence);
  void Ground(std::uint8_t byte, std::deque<std::string>& keys);
  void FinishCsi(char final_byte, std::deque<std::string>& keys);

  State state_ = State::kGround;
  std::string body_;  // parameters and intermediates of a sequence (bounded)
  bool body_overflow_ = false;
  std::string utf8_;  // the bytes of a character so far
  std::size_t utf8_needed_ = 0;
  bool expecting_report_ = false;
  std::optional<CursorReport> report_;
};

}  // namespace ruk::host::terminal

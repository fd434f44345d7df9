#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "cells/cell_buffer.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/key_queue.h"
#include "host/key_source.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/renderer.h"

namespace ruk::host::terminal {

inline constexpr const char* kNotATerminal =
    "ruk: needs an interactive terminal (standard input and output must be a terminal)";

// Whether standard input and output are both terminals: checked before anything else is
// touched, since a second instance must leave the first one's terminal alone.
bool StandardStreamsAreTerminals();

// The user's terminal as the console's display, keyboard and clock. From Open to Restore it
// is in raw mode; it is given back on every way out (see give_back.h). Output is sent only
// when the program is about to wait, or about 60 times a second during long writes, and
// then only what changed. Waits block in poll(2) on the terminal and a wake-up pipe for
// resizes and continues; they never spin.
class Terminal final : public Display, public KeySource, public Clock {
 public:
  // The terminal on standard input and output, or why it cannot be taken (kNotATerminal
  // when they are not both terminals).
  static base::Result<std::unique_ptr<Terminal>> Open();
  // The same on other descriptors (a pseudo-terminal in tests); they stay the caller's.
  static base::Result<std::unique_ptr<Terminal>> OpenOn(int input, int output);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Where the cursor was when the program started, as the terminal answered a query at
  // Open ((1,1) when it did not answer in time), within the 80x25 screen.
  CursorShape StartCursor() const { return start_cursor_; }
  // Gives the terminal back: what is waiting to be shown is shown, then default colours,
  // the cursor shown at the console's cursor, the modes exactly as they were. The last
  // screen stays visible. Idempotent; afterwards nothing more is sent.
  void Restore();

  // host::Display
  void Present(const cells::CellBuffer& cells, const CursorShape& cursor) override;
  void MaybePresent(const cells::CellBuffer& cells, const CursorShape& cursor) override;
  void Bell() override;

  // host::KeySource: the keys decoded from the bytes typed are moved into the console's
  // queue; keys typed before there is one (while the start cursor is asked for) wait here.
  int InputDescriptor() const override { return input_; }
  int RedrawDescriptor() const override { return restored_ ? -1 : wake_read_.Get(); }
  void ReadAvailable(KeyQueue& keys) override;
  bool WaitForKeys(KeyQueue& keys, std::size_t queued, std::optional<TimePoint> deadline) override;
  void DiscardArrived() override;

  // host::Clock
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }

  // How often a wait's poll(2) has returned, for the benchmarks.
  std::uint64_t Wakeups() const { return wakeups_; }

 private:
  struct Picture {
    cells::CellBuffer cells;
    CursorShape cursor;
  };
  Terminal(int input, int output, int wake_read, int wake_write, Palette palette);
  void AskStartCursor();
  void ReadSize();
  // Reads what has arrived, without waiting.
  void ReadInput();
  // A held Escape (or ESC O) becomes a key once no byte has followed it in time; other
  // held bytes wait for the rest of their sequence or character, up to a long quiet.
  void SettleEscape();
  // Moves the keys decoded so far into `keys`.
  void Deliver(KeyQueue& keys);
  // Takes the flags of resizes and continues; true when the screen must be drawn again.
  bool TakeSignals();
  void Draw();
  void SendOutput();
  void DrainWake();

  int input_;
  int output_;
  // The pipe a signal handler writes to so that a wait wakes to draw again.
  base::UniqueFd wake_read_;
  base::UniqueFd wake_write_;
  Renderer renderer_;
  KeyDecoder decoder_;
  std::deque<std::string> decoded_;  // keys not yet moved into a queue
  std::string output_bytes_;
  std::optional<Picture> last_;
  bool picture_waiting_ = false;  // last_ is not shown yet
  TimePoint last_shown_{};
  TimePoint escape_deadline_{};
  TimePoint held_deadline_{};  // when held bytes of an unfinished sequence become keys
  CursorShape start_cursor_{1, 1, true};
  bool input_gone_ = false;
  bool restored_ = false;
  std::uint64_t wakeups_ = 0;
};

}  // namespace ruk::host::terminal

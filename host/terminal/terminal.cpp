#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/write_all.h"
#include "host/terminal/give_back.h"
#include "host/terminal/raw_mode.h"

namespace ruk::host::terminal {
namespace {

using std::chrono::milliseconds;

// A lone Escape is told from the start of a sequence by this wait for a following byte.
constexpr milliseconds kEscapeWait{25};
// Held bytes of a sequence still unfinished after this long are the keys they hold: no
// terminal takes so long between the bytes of one key.
constexpr milliseconds kLongQuiet{1000};
// Long writes are shown at most this often.
constexpr milliseconds kFrameInterval{16};
// How long the terminal may take to say where its cursor is.
constexpr milliseconds kCursorReplyWait{250};

// Milliseconds from `now` to `until` for poll(2), rounded up so that a wait never ends
// before its time (and so never wakes twice for it).
int PollTimeout(TimePoint now, TimePoint until) {
  if (until <= now) return 0;
  const auto ms = std::chrono::ceil<milliseconds>(until - now).count();
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

bool IsTerminal(int fd) {
  return fd >= 0 && isatty(fd) == 1;
}

}  // namespace

bool StandardStreamsAreTerminals() {
  return IsTerminal(STDIN_FILENO) && IsTerminal(STDOUT_FILENO);
}

base::Result<std::unique_ptr<Terminal>> Terminal::Open() {
  return OpenOn(STDIN_FILENO, STDOUT_FILENO);
}

base::Result<std::unique_ptr<Terminal>> Terminal::OpenOn(int input, int output) {
  if (!IsTerminal(input) || !IsTerminal(output)) return base::Failure{ENOTTY, kNotATerminal};
  if (give_back::Held()) {
    return base::Failure{EBUSY, "ruk: the terminal is already in use by this program"};
  }
  termios saved{};
  if (tcgetattr(input, &saved) != 0) {
    return base::ErrnoFailure(errno, "ruk: cannot read the terminal's modes");
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    return base::ErrnoFailure(errno, "ruk: cannot prepare waiting on the terminal");
  }
  std::unique_ptr<Terminal> terminal(
      new Terminal(input, output, wake[0], wake[1], PaletteFor(std::getenv("COLORTERM"))));
  if (!give_back::Take(input, output, saved, RawModes(saved), wake[1])) {
    const int error_number = errno;
    terminal->restored_ = true;  // nothing was taken; the wake pipe goes with the terminal
    return base::ErrnoFailure(error_number, "ruk: cannot set the terminal's modes");
  }
  terminal->ReadSize();
  terminal->AskStartCursor();
  return terminal;
}

Terminal::Terminal(int input, int output, int wake_read, int wake_write, Palette palette)
    : input_(input),
      output_(output),
      wake_read_(wake_read),
      wake_write_(wake_write),
      renderer_(palette) {}

Terminal::~Terminal() {
  Restore();
}

void Terminal::Restore() {
  if (restored_) return;
  if (picture_waiting_) Draw();
  SendOutput();
  if (last_) give_back::SetReturnCursor(last_->cursor.row, last_->cursor.column);
  give_back::GiveBack();
  give_back::Release();
  wake_read_.Reset();
  wake_write_.Reset();
  restored_ = true;
}

void Terminal::ReadSize() {
  winsize size{};
  int columns = cells::kColumns;
  int rows = cells::kRows;
  // A terminal that does not know its size is taken to be as large as the screen.
  if (ioctl(output_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  renderer_.Resize(columns, rows);
}

void Terminal::AskStartCursor() {
  decoder_.ExpectCursorReport(true);
  output_bytes_ += "\x1b[6n";
  SendOutput();
  const TimePoint until = Now() + kCursorReplyWait;
  // Keys typed meanwhile stay queued.
  while (!decoder_.Report() && !input_gone_) {
    const TimePoint now = Now();
    if (now >= until) break;
    pollfd poll_input{input_, POLLIN, 0};
    if (poll(&poll_input, 1, PollTimeout(now, until)) > 0) ReadInput();
  }
  // Without an answer in time the decoder goes on expecting it: a late answer is taken
  // as that, never as a key.
  if (const auto& report = decoder_.Report()) {
    start_cursor_.row = std::clamp(report->row, 1, cells::kRows);
    start_cursor_.column = std::clamp(report->column, 1, cells::kColumns);
  }
}

void Terminal::ReadInput() {
  if (input_gone_) return;
  char buffer[4096];
  // Bounded, so that a flood of input cannot hold the program here.
  for (int reads = 0; reads < 16; ++reads) {
    pollfd poll_input{input_, POLLIN, 0};
    if (poll(&poll_input, 1, 0) <= 0 || (poll_input.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
      return;
    const ssize_t got = read(input_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), decoded_);
      const TimePoint now = Now();
      escape_deadline_ = now + kEscapeWait;
      held_deadline_ = now + kLongQuiet;
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The terminal hung up: there is no one left to show anything to, and the way out is
    // the hang-up signal's, child and work directory included.
    input_gone_ = true;
    if (last_) give_back::SetReturnCursor(last_->cursor.row, last_->cursor.column);
    give_back::EndByHangUp();
  }
}

void Terminal::SettleEscape() {
  if (input_gone_ ? decoder_.Holding() : decoder_.AwaitsQuiet() && Now() >= escape_deadline_) {
    decoder_.EndOfBurst(decoded_);
  } else if (decoder_.Holding() && Now() >= held_deadline_) {
    decoder_.EndOfLongQuiet(decoded_);
  }
}

void Terminal::Deliver(KeyQueue& keys) {
  for (std::string& key : decoded_) keys.Push(std::move(key));
  decoded_.clear();
}

void Terminal::ReadAvailable(KeyQueue& keys) {
  // A wait on other things (a child) that woke for a resize or a continue: drawn again now.
  if (!restored_) {
    DrainWake();
    if (TakeSignals() && last_) Draw();
  }
  ReadInput();
  while (decoder_.AwaitsQuiet() && !input_gone_) {
    const TimePoint now = Now();
    if (now >= escape_deadline_) break;
    pollfd poll_input{input_, POLLIN, 0};
    if (poll(&poll_input, 1, PollTimeout(now, escape_deadline_)) > 0) ReadInput();
  }
  SettleEscape();
  Deliver(keys);
}

void Terminal::DiscardArrived() {
  ReadInput();
  decoded_.clear();
  decoder_.Clear();
}

bool Terminal::WaitForKeys(KeyQueue& keys, std::size_t queued, std::optional<TimePoint> deadline) {
  for (;;) {
    ReadInput();
    SettleEscape();
    Deliver(keys);
    if (keys.Size() > queued) return true;
    // The screen is up to date before the program sleeps.
    if ((TakeSignals() || picture_waiting_) && last_) Draw();
    SendOutput();
    const TimePoint now = Now();
    if (deadline && now >= *deadline) return false;
    int timeout = deadline ? PollTimeout(now, *deadline) : -1;
    if (decoder_.Holding()) {
      const TimePoint settle = decoder_.AwaitsQuiet() ? escape_deadline_ : held_deadline_;
      const int held = std::max(PollTimeout(now, settle), 1);
      timeout = timeout < 0 ? held : std::min(timeout, held);
    }
    pollfd fds[2] = {{wake_read_.Get(), POLLIN, 0}, {input_, POLLIN, 0}};
    const nfds_t count = input_gone_ ? 1 : 2;
    const int ready = poll(fds, count, timeout);
    ++wakeups_;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) DrainWake();
  }
}

void Terminal::DrainWake() {
  char bytes[64];
  while (read(wake_read_.Get(), bytes, sizeof bytes) > 0) {
  }
}

bool Terminal::TakeSignals() {
  bool redraw = false;
  if (give_back::TakeContinued()) {
    // The shell may have drawn over the screen while the program was stopped.
    renderer_.Invalidate();
    redraw = true;
  }
  if (give_back::TakeResized()) {
    ReadSize();
    redraw = true;
  }
  return redraw;
}

void Terminal::Present(const cells::CellBuffer& cells, const CursorShape& cursor) {
  if (restored_) return;
  TakeSignals();
  last_ = Picture{cells, cursor};
  Draw();
}

void Terminal::MaybePresent(const cells::CellBuffer& cells, const CursorShape& cursor) {
  if (restored_) return;
  if (Now() - last_shown_ >= kFrameInterval) {
    Present(cells, cursor);
    return;
  }
  last_ = Picture{cells, cursor};
  picture_waiting_ = true;
}

void Terminal::Bell() {
  if (restored_) return;
  output_bytes_ += '\a';
  SendOutput();
}

void Terminal::Draw() {
  renderer_.Render(last_->cells, last_->cursor, output_bytes_);
  picture_waiting_ = false;
  give_back::SetReturnCursor(last_->cursor.row, last_->cursor.column);
  SendOutput();
  last_shown_ = Now();
}

void Terminal::SendOutput() {
  // A terminal gone takes nothing more; what it would have shown no longer matters.
  (void)base::WriteAll(output_, output_bytes_);
  output_bytes_.clear();
}

}  // namespace ruk::host::terminal

/*
 * Draws text into a grid of cells at a cursor position and in the current colours, and takes keys.
 * The writing methods all end in PutChar and LineEnd, which move the cursor; Write then offers the
 * cells to the display, while PresentAsIs shows them outright. Programs run through commands_,
 * which calls back into this console.
 */
#include "screen/console.h"

#include <cstdlib>
#include <string>

#include "errors/errors.h"
#include "screen/line_end.h"

namespace ruk::screen {

using errors::Raise;
using errors::Resume;

namespace {

// Runs `operation` when `valid`; otherwise raises error 5 until a trap lets the caller go
// on (Continue) instead of starting the operation again (Repeat).
template <typename Operation>
void Guarded(bool valid, const char* place, Operation operation) {
  // The check was made once by the caller, so a repeat raises the same error again; only Continue
  // leaves, with the operation skipped.
  while (!valid) {
    if (Raise(errors::kIllegalFunctionCall, place) == Resume::kContinue) return;
  }
  operation();
}

}  // namespace

Console::Console(Parts parts, int start_row, int start_column)
    : cells_(parts.cells),
      display_(parts.display),
      keys_(parts.keys),
      clock_(parts.clock),
      commands_(parts.runner, *this),
      row_(start_row),
      column_(start_column) {}

void Console::SetColor(int foreground, int background) {
  Guarded(foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15,
          "setting the screen colours", [&] {
            foreground_ = foreground;
            background_ = background;
          });
}

void Console::MoveTo(int row, int column, std::optional<int> visibility) {
  const bool valid = row >= 1 && row <= cells::kRows && column >= 1 && column <= cells::kColumns &&
                     (!visibility || *visibility == 0 || *visibility == 1);
  Guarded(valid, "moving the cursor", [&] {
    row_ = row;
    column_ = column;
    if (visibility) cursor_visible_ = *visibility == 1;
  });
}

void Console::SetCursorVisible(int visibility) {
  Guarded(visibility == 0 || visibility == 1, "showing or hiding the cursor",
          [&] { cursor_visible_ = visibility == 1; });
}

std::uint8_t Console::CurrentAttribute() const {
  return cells::MakeAttribute(foreground_, background_);
}

void Console::LineEnd() {
  column_ = 1;
  row_ = LineEndFrom(cells_, row_, cells::Cell{' ', CurrentAttribute()}).row;
}

void Console::PutChar(std::uint8_t character) {
  // After column 80 is filled, column_ rests at 81 and the line ends only when another character
  // comes. A WriteLine of exactly 80 characters from column 1 therefore leaves no empty row.
  if (column_ == 81) LineEnd();
  cells_.Put(row_, column_, cells::Cell{character, CurrentAttribute()});
  ++column_;
}

void Console::Write(std::string_view text) {
  // Text that does not fit the rest of the row starts on a new one: at column 75, 6 characters fit
  // and 7 move down. At column 1 longer text is wrapped by PutChar.
  if (static_cast<int>(text.size()) > 81 - column_ && column_ > 1) LineEnd();
  for (char character : text) PutChar(static_cast<std::uint8_t>(character));
  display_.MaybePresent(cells_, Shape());
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  LineEnd();
}

void Console::WriteZoned(std::string_view text) {
  Write(text);
  // Zones are 14 columns wide. Ending at column 6 gives an advance of 9, to column 15; from column
  // 57 the next zone would start at 71 with only 10 columns left, so the line ends instead.
  const int advance = 14 - ((column_ - 1) % 14);
  if (81 - column_ >= advance + 14) {
    Write(std::string(static_cast<std::size_t>(advance), ' '));
  } else {
    LineEnd();
  }
}

void Console::WriteNumber(std::int16_t n) {
  const int value = n;
  // A blank stands in for the plus sign, and another follows the digits: 5 becomes " 5 ", -5
  // becomes "-5 ".
  std::string form = value < 0 ? "-" : " ";
  form += std::to_string(std::abs(value));
  form += ' ';
  Write(form);
}

void Console::ClearScreen() {
  cells_.Fill(cells::Cell{' ', CurrentAttribute()});
  row_ = 1;
  column_ = 1;
}

void Console::SetCursor(int row, int column) {
  row_ = row;
  column_ = column;
}

host::CursorShape Console::Shape(bool force_visible) const {
  return host::CursorShape{row_, CursorColumn(), force_visible || cursor_visible_};
}

void Console::PresentAsIs() {
  display_.Present(cells_, Shape());
}

void Console::PresentCursorShown() {
  display_.Present(cells_, Shape(true));
}

// A command's output, shown while it runs: with the cursor, as the command sees it.
void Console::MaybePresent() {
  display_.MaybePresent(cells_, Shape(true));
}

std::string Console::PollKey() {
  return keys_.TakeKey();
}

std::string Console::WaitKey() {
  // Write only offers its cells to the display, so the screen is presented in full before waiting.
  PresentAsIs();
  for (;;) {
    std::string key = keys_.TakeKey();
    if (!key.empty()) return key;
    keys_.WaitForKeys(0, std::nullopt);
  }
}

void Console::AfterProgram() {
  // Only a cursor left on row 25 gets a line end; elsewhere output goes on from where it stands.
  if (row_ == 25) LineEnd();
  PresentAsIs();
}

void Console::EndProgram() {
  tone_end_.reset();
  display_.Present(cells_, Shape(true));
  // Leaves by exception, so nothing after a call to EndProgram runs.
  throw errors::ProgramEnd{0};
}

void Console::EndAfterKey() {
  LineEnd();
  Write("Hit any key to return to system");
  PresentAsIs();
  // Keys queued before this half second is over are discarded, so one typed ahead does not answer
  // the prompt.
  keys_.WaitForKeys(SIZE_MAX, clock_.Now() + std::chrono::milliseconds(500));
  keys_.DiscardQueued();
  WaitKey();
  LineEnd();
  EndProgram();
}

}  // namespace ruk::screen

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cells/cell_buffer.h"
#include "cells/colour.h"
#include "host/clock.h"
#include "host/command_runner.h"
#include "host/display.h"
#include "host/key_queue.h"
#include "host/key_source.h"
#include "screen/command_interpreter.h"
#include "screen/place.h"

namespace ruk::screen {

// The text console: the cursor, the colours and every writing rule, applied to the cell
// buffer. Keys, time, the display and command running come in through host interfaces,
// so whole screen flows run in tests with scripted keys and a fake clock. The command lines
// run on it are its own, reached through Commands(): a caller that only runs programs is
// handed that face, not the console.
//
// Operations given values out of range raise error 5 and change nothing.
class Console : public CommandScreen {
 public:
  struct Parts {
    cells::CellBuffer& cells;
    host::Display& display;
    host::KeySource& keys;  // feeds the console's key queue
    host::Clock& clock;
    host::CommandRunner* runner = nullptr;  // none: every command line raises error 5
  };
  // The cursor starts where the terminal's cursor was when the program started.
  explicit Console(Parts parts, int start_row = 1, int start_column = 1);
  // Its command lines run on it: it stays where it was made.
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void SetColor(int foreground, int background);
  void SetColor(cells::ForegroundColour foreground, cells::Colour background) {
    SetColor(foreground.Number(), cells::ColourNumber(background));
  }
  void MoveTo(int row, int column, std::optional<int> visibility = std::nullopt);
  void MoveTo(Place place, std::optional<int> visibility = std::nullopt) {
    MoveTo(place.row, place.column, visibility);
  }
  void SetCursorVisible(int visibility);
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void WriteZoned(std::string_view text);
  void WriteNumber(std::int16_t n);
  void ClearScreen();

  // The next queued key, "" when none; never waits.
  std::string PollKey();
  // Shows the screen, waits for the next key and takes it (never spinning).
  std::string WaitKey();
  // Reads one typed line at the cursor, in the current colours, with the cursor shown:
  // overwrite mode first (Insert toggles), at most 255 characters (the bell refuses more).
  // Enter ends it; keep_cursor_on_row leaves the cursor where it was, otherwise a line
  // end follows the entry. Ctrl+C writes "*Break*" and ends through EndAfterKey.
  std::string ReadLine(bool keep_cursor_on_row);
  void Beep();
  void Tone(int frequency_hz, float duration_ticks);
  void Pause(std::int32_t seconds);
  // The command lines and the shell, run on this console with the runner of its parts.
  CommandLines& Commands() { return commands_; }
  // Ends the program (exit status 0); the screen stays as it is.
  [[noreturn]] void EndProgram();
  // The closing lines of the failure report: a line end, "Hit any key to return to
  // system", type-ahead discarded, one key, a line end, then EndProgram.
  [[noreturn]] void EndAfterKey();

  // Shows the buffer and the cursor now, the cursor shown or hidden as it is (done before
  // every wait). PresentCursorShown is the same with the cursor forced visible.
  void PresentAsIs() override;

  int Row() const { return row_; }
  int Column() const { return column_; }  // 1-81
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  bool CursorVisible() const { return cursor_visible_; }
  // The keyboard buffer: the one key queue, fed by the key source, taken by the console's
  // reads and by a running command line.
  host::KeyQueue& Keys() override { return keys_; }

  // host::ChildSurface
  cells::CellBuffer& Cells() override { return cells_; }
  int CursorRow() const override { return row_; }
  int CursorColumn() const override { return column_ > 80 ? 80 : column_; }
  void SetCursor(int row, int column) override;
  std::uint8_t CurrentAttribute() const override;
  void PresentCursorShown() override;
  void MaybePresent() override;

 private:
  // CommandScreen: a line end when the program left the cursor on row 25.
  void AfterProgram() override;
  void LineEnd();
  void PutChar(std::uint8_t character);
  host::CursorShape Shape(bool force_visible = false) const;
  // Waits for the previous tone to end.
  void WaitForTone();

  cells::CellBuffer& cells_;
  host::Display& display_;
  host::KeyQueue keys_;
  host::Clock& clock_;
  CommandInterpreter commands_;

  int foreground_ = cells::ColourNumber(cells::Colour::kLightGrey);
  int background_ = cells::ColourNumber(cells::Colour::kBlack);
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = false;
  std::optional<host::TimePoint> tone_end_;
};

}  // namespace ruk::screen

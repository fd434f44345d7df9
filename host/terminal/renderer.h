#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cells/cell_buffer.h"
#include "host/display.h"
#include "host/terminal/colours.h"
#include "host/terminal/cursor_moves.h"

namespace ruk::host::terminal {

// The one-line notice a terminal smaller than the screen shows instead of it.
inline constexpr const char* kTooSmallNotice = "RUK needs at least 80 columns and 25 rows";

// Turns the cell buffer into bytes for the terminal, drawn at its top-left corner. It
// remembers what it made the terminal show and sends only what differs: changed cells,
// the shortest cursor moves, colour changes only where the attribute changes. Every cell
// goes out as the UTF-8 of its code page 437 glyph, so no cell byte ever reaches the
// terminal as a control code. Pure: it writes into a string, never to the terminal.
class Renderer {
 public:
  explicit Renderer(Palette palette) : palette_(palette) {}

  // The terminal's size. Also after every resize: everything is cleared and drawn again
  // (what lies outside the 80x25 screen stays clear). Below 80x25 the terminal shows the
  // one-line notice instead, until it is large enough.
  void Resize(int columns, int rows);
  // The terminal may show anything now (it was given back and taken again): the next
  // frame clears it and draws everything.
  void Invalidate();
  // Appends to `out` what makes the terminal show `cells`, and the cursor at its cell
  // when it is visible (hidden otherwise).
  void Render(const cells::CellBuffer& cells, const CursorShape& cursor, std::string& out);

  bool TooSmall() const { return columns_ < cells::kColumns || rows_ < cells::kRows; }

 private:
  void ShowNotice(std::string& out);
  void MoveTo(TerminalPosition to, const cells::CellBuffer& cells, std::string& out);
  void SetCursorVisible(bool visible, std::string& out);

  Palette palette_;
  int columns_ = cells::kColumns;
  int rows_ = cells::kRows;
  bool clear_first_ = true;
  bool notice_shown_ = false;
  std::optional<cells::CellBuffer> shown_;  // none: the terminal shows none of it
  std::optional<std::uint8_t> attribute_;   // the terminal's pen; none: not known
  std::optional<bool> cursor_visible_;
  TerminalPosition at_;
};

}  // namespace ruk::host::terminal

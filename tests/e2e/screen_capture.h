#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cells/cell_buffer.h"

namespace ruk::e2e {

// What a terminal shows, read back into the program's own terms: code page 437 bytes and
// attributes (VGA colour numbers, blink in bit 7) per cell, and the cursor.
struct Screen {
  cells::CellBuffer cells;
  int cursor_row = 1;     // 1-25
  int cursor_column = 1;  // 1-80
  bool cursor_visible = false;

  // Row text with trailing blanks removed.
  std::string Row(int row) const;
  // Characters of columns column..column+length-1 of a row.
  std::string Text(int row, int column, int length) const;
  std::uint8_t Attribute(int row, int column) const { return cells.Get(row, column).attribute; }
  // All rows as UTF-8 lines, for failure messages.
  std::string Picture() const;
};

// Parses the output of `tmux capture-pane -p -e`: UTF-8 text with SGR sequences, one line
// per row. Cells the capture leaves out are blank in the default colours (7 on 0).
Screen ParseCapture(std::string_view capture);

}  // namespace ruk::e2e

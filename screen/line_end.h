#pragma once

#include "cells/cell_buffer.h"

namespace ruk::screen {

// Where a line end from `row` leads: the next row, up to row 24; from row 24 or 25, rows
// 1-24 scroll up (the new row 24 made of `blank`) and the line goes on at row 24, so row 25
// never scrolls. Writing, reading a line and every other line end of the console share it.
struct LineEndResult {
  int row;
  bool scrolled;
};

inline LineEndResult LineEndFrom(cells::CellBuffer& cells, int row, cells::Cell blank) {
  if (row <= 23) return {row + 1, false};
  cells.ScrollUp(1, 24, blank);
  return {24, true};
}

}  // namespace ruk::screen

/*
 * Scrolls by rotating the table of row numbers and then blanking the one row that entered, so no
 * other cell is written. Single-cell access, row fills and comparison go through that table, while
 * filling the whole screen can ignore it because each cell gets the same value. Rows and columns
 * aren't checked here: callers keep them within 1..25 and 1..80.
 */
#include "cells/cell_buffer.h"

#include <algorithm>
#include <numeric>

namespace ruk::cells {

CellBuffer::CellBuffer() {
  // The table must stay a permutation of 0..24, or two rows would share cells; rotating it keeps
  // that true.
  std::iota(rows_.begin(), rows_.end(), std::uint8_t{0});
  Fill(Cell{});
}

bool operator==(const CellBuffer& a, const CellBuffer& b) {
  for (int row = 1; row <= kRows; ++row) {
    if (!std::equal(a.RowStart(row), a.RowStart(row) + kColumns, b.RowStart(row))) return false;
  }
  return true;
}

void CellBuffer::FillRow(int row, int first_column, int last_column, Cell cell) {
  if (first_column > last_column) return;
  Cell* start = &cells_[Index(row, first_column)];
  std::fill(start, start + (last_column - first_column + 1), cell);
}

void CellBuffer::Fill(Cell cell) {
  cells_.fill(cell);
}

void CellBuffer::ScrollUp(int top, int bottom, Cell blank) {
  if (top < bottom) {
    // With top 2 and bottom 4, entries b c d become c d b. The old top row's storage is now the
    // bottom row and still holds its old text until the fill below.
    auto* const first = rows_.begin() + (top - 1);
    std::rotate(first, first + 1, rows_.begin() + bottom);
  }
  FillRow(bottom, 1, kColumns, blank);
}

void CellBuffer::ScrollDown(int top, int bottom, Cell blank) {
  if (top < bottom) {
    auto* const first = rows_.begin() + (top - 1);
    auto* const last = rows_.begin() + bottom;
    std::rotate(first, last - 1, last);
  }
  FillRow(top, 1, kColumns, blank);
}

std::string CellBuffer::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text.push_back(static_cast<char>(Get(row, column).character));
  }
  return text;
}

std::string CellBuffer::RowAttributes(int row) const {
  std::string attributes;
  for (int column = 1; column <= kColumns; ++column) {
    attributes.push_back(static_cast<char>(Get(row, column).attribute));
  }
  return attributes;
}

std::string CellBuffer::Dump() const {
  std::string dump;
  for (int row = 1; row <= kRows; ++row) dump += RowText(row) + "\n";
  return dump;
}

}  // namespace ruk::cells

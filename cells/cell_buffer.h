#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ruk::cells {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

// One screen cell: a code page 437 byte and a colour attribute
// (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The 25 x 80 screen as pure data: no cursor, no rules, no I/O.
// Rows and columns are 1-based, as the program speaks of them. Each row's cells lie
// together, and rows are found through a table of where each is stored, so that a scroll
// moves row numbers, not cells (a child's flood of output scrolls once every few bytes).
class CellBuffer {
 public:
  CellBuffer();

  const Cell& Get(int row, int column) const { return cells_[Index(row, column)]; }
  void Put(int row, int column, Cell cell) { cells_[Index(row, column)] = cell; }
  // Fills columns first..last of one row.
  void FillRow(int row, int first_column, int last_column, Cell cell);
  void Fill(Cell cell);
  // Scrolls rows top..bottom up by one; the bottom row becomes `blank`.
  void ScrollUp(int top, int bottom, Cell blank);
  // Scrolls rows top..bottom down by one; the top row becomes `blank`.
  void ScrollDown(int top, int bottom, Cell blank);

  // For tests and debugging: a row's characters as bytes, and its attributes.
  std::string RowText(int row) const;
  std::string RowAttributes(int row) const;
  // All 25 rows, one line each, as text (bytes as they are).
  std::string Dump() const;

  // Equal when every row shows the same cells, wherever they are stored.
  friend bool operator==(const CellBuffer& a, const CellBuffer& b);

 private:
  std::size_t Index(int row, int column) const {
    return static_cast<std::size_t>(rows_[static_cast<std::size_t>(row - 1)]) * kColumns +
           static_cast<std::size_t>(column - 1);
  }
  const Cell* RowStart(int row) const { return &cells_[Index(row, 1)]; }
  std::array<Cell, static_cast<std::size_t>(kRows* kColumns)> cells_;
  std::array<std::uint8_t, kRows> rows_;  // where each row's cells are stored
};

// The attribute byte for foreground 0-31 (16-31 blinking) on background 0-15
// (8-15 shown as n-8).
constexpr std::uint8_t MakeAttribute(int foreground, int background) {
  const int blink = foreground >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | ((background & 7) << 4) | (foreground & 15));
}

}  // namespace ruk::cells

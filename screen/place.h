#pragma once

#include <cstddef>

// Places on the 80x25 screen as values: a cell, a run of cells on one row, a box. Rows are 1
// (top) to 25 and columns 1 (left) to 80, as MoveTo takes them; numbers become places here
// and go back to numbers only at MoveTo and DrawBox.
namespace ruk::screen {

// One cell: where a text starts or the cursor waits.
struct Place {
  int row = 1;
  int column = 1;

  constexpr Place Right(int columns) const { return {row, column + columns}; }
  constexpr Place Left(int columns) const { return {row, column - columns}; }
  constexpr Place Down(int rows) const { return {row + rows, column}; }
  // The cell `cells` further on in reading order, across the ends of rows.
  constexpr Place Advanced(std::size_t cells) const {
    const std::size_t cell = static_cast<std::size_t>(column - 1) + cells;
    return {row + static_cast<int>(cell / kColumns), static_cast<int>(cell % kColumns) + 1};
  }
  friend constexpr bool operator==(Place, Place) = default;

 private:
  static constexpr std::size_t kColumns = 80;
};

// A field: `width` cells on one row from `start`, the room a screen leaves for a text.
struct Field {
  Place start;
  int width = 0;

  // The room left after `used` cells of the field are taken (the rest of the row's room).
  constexpr Field After(int used) const { return {start.Right(used), width - used}; }
  friend constexpr bool operator==(Field, Field) = default;
};

// A box: rows top to bottom and columns left to right, edges included.
struct Rect {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;

  // The columns between the two side edges.
  constexpr int InnerWidth() const { return right - left - 1; }
  friend constexpr bool operator==(Rect, Rect) = default;
};

}  // namespace ruk::screen

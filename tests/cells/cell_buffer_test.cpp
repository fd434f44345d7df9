/*
 * Runs 3000 random writes, fills and scrolls on a CellBuffer and on a simple grid side by side,
 * and compares all rows of both after each step. The grid moves cells one at a time, so it serves
 * as the reference for whatever the buffer does inside. At the end the scrolled buffer is compared
 * with one filled by Put alone, then copied and changed in one cell to test equality in both
 * directions.
 */
#include "cells/cell_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace ruk::cells {
namespace {

// The screen as the plain grid it stands for: each operation done cell by cell.
struct Model {
  // Row and column 0 go unused, so that the indexes are the screen's own, counted from 1. A new
  // grid must show what a new CellBuffer shows, as the first comparison covers cells not yet
  // written.
  Cell cells[kRows + 1][kColumns + 1];

  void ScrollUp(int top, int bottom, Cell blank) {
    // Goes downward so that each row is read before it is overwritten: for rows 2 to 4, row 2
    // takes 3, row 3 takes 4, and 4 is blanked. A region of one row is only blanked.
    for (int row = top; row < bottom; ++row)
      for (int column = 1; column <= kColumns; ++column)
        cells[row][column] = cells[row + 1][column];
    for (int column = 1; column <= kColumns; ++column) cells[bottom][column] = blank;
  }
  void ScrollDown(int top, int bottom, Cell blank) {
    // Goes upward for the same reason; downward, the top row would be copied over the whole
    // region.
    for (int row = bottom; row > top; --row)
      for (int column = 1; column <= kColumns; ++column)
        cells[row][column] = cells[row - 1][column];
    for (int column = 1; column <= kColumns; ++column) cells[top][column] = blank;
  }
};

// A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure to stop.
void ExpectSame(const CellBuffer& buffer, const Model& model, int step) {
  for (int row = 1; row <= kRows; ++row) {
    std::string text, attributes;
    for (int column = 1; column <= kColumns; ++column) {
      text.push_back(static_cast<char>(model.cells[row][column].character));
      attributes.push_back(static_cast<char>(model.cells[row][column].attribute));
    }
    ASSERT_EQ(buffer.RowText(row), text) << "row " << row << " after step " << step;
    ASSERT_EQ(buffer.RowAttributes(row), attributes) << "row " << row << " after step " << step;
  }
}

// Puts, fills and scrolls of every region in a random mix: the buffer always shows what
// the plain grid does, and copies and comparisons go by what the rows show.
TEST(CellBuffer, ScrollsAndWritesAsAPlainGridWould) {
  CellBuffer buffer;
  Model model;
  // The fixed seed lets a failing step number be reached again.
  std::mt19937 random(4711);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto any_cell = [&] {
    return Cell{static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255))};
  };
  for (int step = 0; step < 3000; ++step) {
    // The bottom is drawn from top onward, so a region is never upside down but may be a single
    // row.
    const int top = pick(1, kRows), bottom = pick(top, kRows);
    const Cell cell = any_cell();
    switch (pick(0, 4)) {
      case 0:
      case 1: {
        const int row = pick(1, kRows), column = pick(1, kColumns);
        buffer.Put(row, column, cell);
        model.cells[row][column] = cell;
        break;
      }
      case 2: {
        const int row = pick(1, kRows), first = pick(1, kColumns), last = pick(first, kColumns);
        buffer.FillRow(row, first, last, cell);
        for (int column = first; column <= last; ++column) model.cells[row][column] = cell;
        break;
      }
      case 3:
        buffer.ScrollUp(top, bottom, cell);
        model.ScrollUp(top, bottom, cell);
        break;
      case 4:
        buffer.ScrollDown(top, bottom, cell);
        model.ScrollDown(top, bottom, cell);
        break;
    }
    ExpectSame(buffer, model, step);
    if (HasFatalFailure()) return;
  }

  // A buffer written the plain way, without scrolls, equals the scrolled one.
  CellBuffer plain;
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= kColumns; ++column)
      plain.Put(row, column, model.cells[row][column]);
  EXPECT_TRUE(plain == buffer);
  CellBuffer copy = buffer;
  EXPECT_TRUE(copy == buffer);
  // At 255 the sum wraps to 0, which still differs from the old character.
  copy.Put(25, 80, Cell{static_cast<std::uint8_t>(buffer.Get(25, 80).character + 1), 0});
  EXPECT_FALSE(copy == buffer);
  // One byte for each cell and one more for each row.
  EXPECT_EQ(buffer.Dump().size(), static_cast<std::size_t>(kRows * (kColumns + 1)));
}

}  // namespace
}  // namespace ruk::cells

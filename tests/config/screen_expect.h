#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cells/cell_buffer.h"

namespace ruk::testing {

// Checks that `text` stands at (row, column) onward in foreground on background, cell by
// cell; a text running past column 80 goes on in column 1 of the next row.
inline void ExpectCells(const cells::CellBuffer& cells, int row, int column,
                        const std::string& text, int foreground, int background) {
  const std::uint8_t attribute = cells::MakeAttribute(foreground, background);
  for (std::size_t k = 0; k < text.size(); ++k) {
    const int cell = (column - 1) + static_cast<int>(k);
    const int r = row + cell / 80;
    const int c = cell % 80 + 1;
    const cells::Cell got = cells.Get(r, c);
    EXPECT_EQ(got.character, static_cast<std::uint8_t>(text[k]))
        << "character at row " << r << ", column " << c << " of \"" << text << "\"";
    EXPECT_EQ(got.attribute, attribute)
        << "attribute at row " << r << ", column " << c << " of \"" << text << "\"";
  }
}

}  // namespace ruk::testing

#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cells/cell_buffer.h"

namespace ruk::testing {

// A whole screen as a person reads it: the 25 rows of text (each byte as the glyph it shows),
// then each row's attributes as two lines of hex digits, the background (with blink) and the
// foreground of every column.
std::string Snapshot(const cells::CellBuffer& cells);

// Compares the screen with tests/golden/<name>.screen. With RUK_UPDATE_GOLDEN=1 in the
// environment it writes the file instead, for a person to review in the diff before committing.
::testing::AssertionResult MatchesGolden(const cells::CellBuffer& cells, const std::string& name);

}  // namespace ruk::testing

#pragma once

#include <string>

#include "cells/cell_buffer.h"
#include "screen/console.h"
#include "tests/support/host_fakes.h"

namespace ruk::testing {

// A console over fake parts, for screen flows in tests.
struct FakeHost {
  cells::CellBuffer cells;
  FakeClock clock;
  ScriptedKeys keys{clock};
  RecordingDisplay display{clock};
  screen::Console console{screen::Console::Parts{cells, display, keys, clock, nullptr}};

  // Row text with trailing blanks removed.
  std::string Row(int row) const { return TrimmedRow(cells, row); }
  // Characters of columns first..first+length-1 of a row.
  std::string Text(int row, int column, int length) const {
    return RowPart(cells, row, column, length);
  }
  std::uint8_t Attribute(int row, int column) const { return cells.Get(row, column).attribute; }
};

}  // namespace ruk::testing

#pragma once

#include <string>

namespace ruk::host::terminal {

// Where the terminal's cursor is, 1-based; 0 where it is not known (after the last
// column of a row was written the terminal may hold a pending wrap, so only the row is
// known then).
struct TerminalPosition {
  int row = 0;
  int column = 0;
  bool operator==(const TerminalPosition&) const = default;
};

// The shortest of the usual ways to move the cursor from `from` to `to` (a known
// position): absolute, along the row, down to the start of a row, straight up or down.
// Empty when the cursor is already there.
std::string CursorMove(TerminalPosition from, TerminalPosition to);

}  // namespace ruk::host::terminal

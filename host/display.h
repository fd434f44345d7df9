#pragma once

#include "cells/cell_buffer.h"

namespace ruk::host {

struct CursorShape {
  int row = 1;     // 1-25
  int column = 1;  // 1-80
  bool visible = false;
};

// Where the cell buffer is shown. The console presents before every wait; the display
// sends only what differs from what it showed last.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the buffer and the cursor now.
  virtual void Present(const cells::CellBuffer& cells, const CursorShape& cursor) = 0;
  // Called after writes; shows the buffer only when enough time has passed since the
  // last showing (long writes are shown about 60 times a second, never per character).
  virtual void MaybePresent(const cells::CellBuffer& cells, const CursorShape& cursor) = 0;
  // The console's bell (07h to the terminal).
  virtual void Bell() = 0;
};

}  // namespace ruk::host

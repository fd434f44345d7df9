#pragma once

#include <cstdint>

#include "cells/cell_buffer.h"

namespace ruk::host {

// What a child program's output is drawn onto: the console's cell buffer, its cursor and
// its current colours. The console implements it.
class ChildSurface {
 public:
  virtual ~ChildSurface() = default;
  virtual cells::CellBuffer& Cells() = 0;
  virtual int CursorRow() const = 0;     // 1-25
  virtual int CursorColumn() const = 0;  // 1-80 (a full row shows as 80)
  virtual void SetCursor(int row, int column) = 0;
  // The attribute of the console's current colours.
  virtual std::uint8_t CurrentAttribute() const = 0;
  // Shows the buffer now, the cursor at its place and shown.
  virtual void PresentCursorShown() = 0;
  // Shows the buffer when enough time has passed since the last showing.
  virtual void MaybePresent() = 0;
};

}  // namespace ruk::host

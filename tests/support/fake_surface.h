#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "cells/cell_buffer.h"
#include "host/child_surface.h"
#include "tests/support/host_fakes.h"

namespace ruk::testing {

// A child's surface without the console: a cell buffer, a cursor and current colours, with
// just enough writing to set a scene. Positions are not checked; text does not wrap.
class FakeSurface : public host::ChildSurface {
 public:
  explicit FakeSurface(cells::CellBuffer& cells) : cells_(cells) {}

  void MoveTo(int row, int column) { SetCursor(row, column); }
  void SetColor(int foreground, int background);
  void Write(std::string_view text);
  void ClearScreen();
  int Row() const { return row_; }
  int Column() const { return column_; }

  cells::CellBuffer& Cells() override { return cells_; }
  int CursorRow() const override { return row_; }
  int CursorColumn() const override { return column_ > 80 ? 80 : column_; }
  void SetCursor(int row, int column) override;
  std::uint8_t CurrentAttribute() const override { return attribute_; }
  void PresentCursorShown() override;
  void MaybePresent() override;

  // Waits, from any thread, until the rows last shown (the Dump of the cells at a showing)
  // satisfy `condition`; false when `limit` passes first.
  bool WaitUntilShown(const std::function<bool(const std::string& rows)>& condition,
                      std::chrono::seconds limit = std::chrono::seconds(20));

  int presents = 0;

 private:
  cells::CellBuffer& cells_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t attribute_ = 0x07;
  std::mutex shown_mutex_;
  std::string shown_;  // "" until the first showing
};

// A surface over its own cell buffer, read back as the screen tests read a console.
struct SurfaceHost {
  cells::CellBuffer cells;
  FakeSurface surface{cells};

  std::string Row(int row) const { return TrimmedRow(cells, row); }
  std::string Text(int row, int column, int length) const {
    return RowPart(cells, row, column, length);
  }
  std::uint8_t Attribute(int row, int column) const { return cells.Get(row, column).attribute; }
};

}  // namespace ruk::testing

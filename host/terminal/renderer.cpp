#include "host/terminal/renderer.h"

#include "cells/cp437.h"
#include "cells/utf8.h"

namespace ruk::host::terminal {

using cells::AppendUtf8;
using cells::GlyphOf;
using cells::Utf8Length;

void Renderer::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

void Renderer::Invalidate() {
  clear_first_ = true;
  notice_shown_ = false;
  shown_.reset();
  attribute_.reset();
  cursor_visible_.reset();
  at_ = {};
}

void Renderer::ShowNotice(std::string& out) {
  if (notice_shown_) return;
  out += "\x1b[0m\x1b[H\x1b[2J";
  const std::string notice = kTooSmallNotice;
  const auto width = static_cast<std::size_t>(columns_ > 1 ? columns_ - 1 : 1);
  out += notice.substr(0, width);
  notice_shown_ = true;
  clear_first_ = true;  // once large enough, the notice is cleared away
  shown_.reset();
  attribute_.reset();
  at_ = {};
}

void Renderer::SetCursorVisible(bool visible, std::string& out) {
  if (cursor_visible_ == visible) return;
  out += visible ? "\x1b[?25h" : "\x1b[?25l";
  cursor_visible_ = visible;
}

// Moves along the row by writing again the unchanged cells in between when that is
// shorter than a cursor movement and needs no colour change.
void Renderer::MoveTo(TerminalPosition to, const cells::CellBuffer& cells, std::string& out) {
  if (at_ == to) return;
  std::string move = CursorMove(at_, to);
  if (at_.row == to.row && at_.column != 0 && at_.column < to.column && attribute_) {
    std::size_t gap_bytes = 0;
    bool same_pen = true;
    for (int column = at_.column; column < to.column && same_pen; ++column) {
      const cells::Cell& cell = cells.Get(to.row, column);
      same_pen = cell.attribute == *attribute_;
      gap_bytes += static_cast<std::size_t>(Utf8Length(GlyphOf(cell.character)));
    }
    if (same_pen && gap_bytes <= move.size()) {
      for (int column = at_.column; column < to.column; ++column)
        AppendUtf8(out, GlyphOf(cells.Get(to.row, column).character));
      at_ = to;
      return;
    }
  }
  out += move;
  at_ = to;
}

void Renderer::Render(const cells::CellBuffer& cells, const CursorShape& cursor, std::string& out) {
  if (TooSmall()) {
    ShowNotice(out);
    return;
  }
  if (clear_first_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    attribute_.reset();
    at_ = {1, 1};
    shown_.reset();
    clear_first_ = false;
    notice_shown_ = false;
  }
  // Hidden before drawing, shown after, so that it never flickers across the screen.
  if (!cursor.visible || !shown_ || !(*shown_ == cells)) SetCursorVisible(false, out);

  for (int row = 1; row <= cells::kRows; ++row) {
    for (int column = 1; column <= cells::kColumns; ++column) {
      const cells::Cell& cell = cells.Get(row, column);
      if (shown_ && shown_->Get(row, column) == cell) continue;
      MoveTo({row, column}, cells, out);
      AppendAttributeChange(out, attribute_, cell.attribute, palette_);
      attribute_ = cell.attribute;
      AppendUtf8(out, GlyphOf(cell.character));
      // After the last column the terminal may hold a pending wrap.
      at_ = {row, column < cells::kColumns ? column + 1 : 0};
    }
  }
  shown_ = cells;

  if (cursor.visible) {
    MoveTo({cursor.row, cursor.column}, cells, out);
    SetCursorVisible(true, out);
  }
}

}  // namespace ruk::host::terminal

/*
 * Turns a child program's terminal output into character cells and cursor moves on the console.
 * Bytes pass through the guard into screened_, and Parse hands them to libvterm, which calls back
 * while it parses to write cells, set the pen or move the cursor. Answers and encoded keys go the
 * other way, through Output to the sender. libvterm counts rows and columns from 0 with exclusive
 * ends, the cell buffer from 1 with inclusive ends, so coordinates are shifted where the buffer is
 * called.
 */
#include "host/runner/child_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "cells/cp437.h"
#include "cells/utf8.h"
#include "host/runner/key_encoding.h"
#include "host/runner/vterm_colours.h"

namespace ruk::host::runner {

namespace {

// The console's cursor never leaves the screen, whatever the child's terminal reports.
int ClampedRow(VTermPos pos) {
  return std::clamp(pos.row + 1, 1, cells::kRows);
}
int ClampedColumn(VTermPos pos) {
  return std::clamp(pos.col + 1, 1, cells::kColumns);
}

}  // namespace

// libvterm takes plain C function pointers, so these are static and find their ChildScreen through
// the user pointer. Returning 1 reports an event as handled; a 0 from ScrollRect would make
// libvterm carry out the scroll itself through MoveRect and Erase.
struct ScreenCallbacks {
  static ChildScreen& Of(void* user) { return *static_cast<ChildScreen*>(user); }

  static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    ChildScreen& s = Of(user);
    if (!s.live_ || pos.row < 0 || pos.row >= cells::kRows || pos.col < 0 ||
        pos.col >= cells::kColumns) {
      return 1;
    }
    // Just the first code point is shown: a cell holds one byte, so combining marks are dropped. A
    // 0 stands for an empty cell and becomes a space.
    const std::uint32_t c = info->chars[0];
    const std::uint8_t attribute = s.Attribute();
    s.cells_.Put(pos.row + 1, pos.col + 1,
                 cells::Cell{c == 0 ? std::uint8_t{' '} : cells::Cp437Of(c), attribute});
    // A double-width character takes two columns: the second is blanked in the same colours, so
    // that no old character shows there. At the last column there is no second cell to blank.
    if (info->width == 2 && pos.col + 1 < cells::kColumns) {
      s.cells_.Put(pos.row + 1, pos.col + 2, cells::Cell{' ', attribute});
    }
    s.changed_ = true;
    return 1;
  }

  static int MoveCursor(VTermPos pos, VTermPos, int, void* user) {
    ChildScreen& s = Of(user);
    if (s.live_) s.surface_.SetCursor(ClampedRow(pos), ClampedColumn(pos));
    s.changed_ = true;
    return 1;
  }

  static int ScrollRect(VTermRect r, int downward, int rightward, void* user) {
    ChildScreen& s = Of(user);
    if (!s.live_) return 1;
    // libvterm can hand a rectangle reaching past the screen's edge (left of column 1
    // after some insertions): only the part on the screen moves.
    r.start_row = std::max(r.start_row, 0);
    r.start_col = std::max(r.start_col, 0);
    r.end_row = std::min(r.end_row, cells::kRows);
    r.end_col = std::min(r.end_col, cells::kColumns);
    const int rows = r.end_row - r.start_row, cols = r.end_col - r.start_col;
    // Nothing in the rectangle survives a shift as large as itself, so it is simply erased. A
    // rectangle left empty by the clipping also ends here, since 0 >= 0.
    if (std::abs(downward) >= rows || std::abs(rightward) >= cols) {
      s.EraseRect(r.start_row, r.end_row, r.start_col, r.end_col);
      return 1;
    }
    // Whole rows move by row number alone (a flood of lines scrolls once every few bytes).
    if (rightward == 0 && r.start_col <= 0 && r.end_col >= cells::kColumns) {
      const cells::Cell blank = s.Blank();
      const int top = std::max(r.start_row, 0) + 1, bottom = std::min(r.end_row, cells::kRows);
      for (int i = 0; i < std::abs(downward) && top <= bottom; ++i) {
        if (downward > 0) s.cells_.ScrollUp(top, bottom, blank);
        if (downward < 0) s.cells_.ScrollDown(top, bottom, blank);
      }
      s.changed_ = true;
      return 1;
    }
    // Content moves up by `downward` and left by `rightward`; what is left behind is erased.
    const int dest_row = r.start_row + std::max(0, -downward);
    const int dest_col = r.start_col + std::max(0, -rightward);
    // With rows 0 to 10 (end exclusive) and downward 2, rows 2-9 move to 0-7 and rows 8-9 are
    // erased below; with downward -2, rows 0-7 move to 2-9 and rows 0-1 are erased. The move must
    // come first, as the erased strip is part of its source.
    s.MoveRect(dest_row, dest_col, dest_row + downward, dest_col + rightward,
               rows - std::abs(downward), cols - std::abs(rightward));
    if (downward > 0) s.EraseRect(r.end_row - downward, r.end_row, r.start_col, r.end_col);
    if (downward < 0) s.EraseRect(r.start_row, r.start_row - downward, r.start_col, r.end_col);
    if (rightward > 0) s.EraseRect(r.start_row, r.end_row, r.end_col - rightward, r.end_col);
    if (rightward < 0) s.EraseRect(r.start_row, r.end_row, r.start_col, r.start_col - rightward);
    return 1;
  }

  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    ChildScreen& s = Of(user);
    if (!s.live_) return 1;
    s.MoveRect(dest.start_row, dest.start_col, src.start_row, src.start_col,
               src.end_row - src.start_row, src.end_col - src.start_col);
    return 1;
  }

  static int Erase(VTermRect r, int, void* user) {
    ChildScreen& s = Of(user);
    if (s.live_) s.EraseRect(r.start_row, r.end_row, r.start_col, r.end_col);
    return 1;
  }

  // Both colours go back to -1, so Attribute falls back to the console's own colours.
  static int InitPen(void* user) {
    Of(user).pen_ = ChildScreen::Pen{};
    return 1;
  }

  static int SetPenAttr(VTermAttr attr, VTermValue* value, void* user) {
    ChildScreen::Pen& pen = Of(user).pen_;
    switch (attr) {
      case VTERM_ATTR_BOLD:
        pen.bold = value->boolean != 0;
        break;
      case VTERM_ATTR_REVERSE:
        pen.reverse = value->boolean != 0;
        break;
      case VTERM_ATTR_BLINK:
        pen.blink = value->boolean != 0;
        break;
      case VTERM_ATTR_FOREGROUND:
        pen.foreground = DosColourOf(value->color, false);
        break;
      case VTERM_ATTR_BACKGROUND:
        pen.background = DosColourOf(value->color, true);
        break;
      default:  // underline, italics, strike-through and fonts have no equivalent
        break;
    }
    return 1;
  }

  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    ChildScreen& s = Of(user);
    if (prop == VTERM_PROP_ALTSCREEN && s.live_) {
      if (value->boolean) {
        // Entering twice keeps the first copy, so the alternate screen's own contents never
        // replace the saved buffer. Leaving without a saved copy changes no cells.
        if (!s.saved_) s.saved_ = s.cells_;
      } else if (s.saved_) {
        s.cells_ = *s.saved_;
        s.saved_.reset();
      }
      s.changed_ = true;
    }
    return 1;  // titles, icons, mouse modes: accepted and kept from the user's terminal
  }

  static int Bell(void*) { return 1; }
  static int Resize(int, int, VTermPos*, void*) { return 1; }
  static int SetLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

  static void Output(const char* bytes, std::size_t length, void* user) {
    ChildScreen& s = Of(user);
    if (s.sender_) s.sender_(std::string_view(bytes, length));
  }

  // The entries are matched by position to libvterm's struct, so their order matters. libvterm
  // keeps the pointer, hence a static table.
  static constexpr VTermStateCallbacks kTable = {PutGlyph, MoveCursor, ScrollRect, MoveRect,
                                                 Erase,    InitPen,    SetPenAttr, SetTermProp,
                                                 Bell,     Resize,     SetLineInfo};
};

ChildScreen::ChildScreen(ChildSurface& surface)
    : surface_(surface), cells_(surface.Cells()), console_attribute_(surface.CurrentAttribute()) {
  vterm_ = vterm_new(cells::kRows, cells::kColumns);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, ScreenCallbacks::Output, this);
  state_ = vterm_obtain_state(vterm_);
  // Callbacks are set before the reset because the reset already calls them; with live_ still
  // false, those calls leave the console's cells and cursor alone.
  vterm_state_set_callbacks(state_, &ScreenCallbacks::kTable, this);
  vterm_state_reset(state_, 1);  // its erase of the whole screen is not applied
  guard_.SetReplier([this](std::string_view reply) {
    Parse();  // what came before the request is answered first
    if (sender_) sender_(reply);
  });
  live_ = true;
  // The terminal's cursor sequence counts from 1: row 5, column 10 gives ESC [5;10H.
  const std::string home = "\x1b[" + std::to_string(surface.CursorRow()) + ";" +
                           std::to_string(surface.CursorColumn()) + "H";
  Feed(home);
  // Placing the cursor marked a change that the child did not make.
  changed_ = false;
}

ChildScreen::~ChildScreen() {
  // This frees state_ too, which belongs to vterm_.
  vterm_free(vterm_);
}

void ChildScreen::SetSender(Sender sender) {
  sender_ = std::move(sender);
}

void ChildScreen::Feed(std::string_view bytes) {
  guard_.Screen(bytes, screened_);
  Parse();
}

void ChildScreen::Parse() {
  if (screened_.empty()) return;
  vterm_input_write(vterm_, screened_.data(), screened_.size());
  // Emptied so that a Parse from the guard's replier and the one ending Feed do not hand over the
  // same bytes twice.
  screened_.clear();
}

void ChildScreen::WriteMessage(std::string_view cp437_text) {
  std::string text;
  for (char c : cp437_text) {
    // Control bytes become '?', so a file name quoted in a message cannot start a terminal
    // sequence: 1Bh is shown, not obeyed.
    const auto byte = static_cast<std::uint8_t>(c);
    cells::AppendUtf8(text, byte < 0x20 || byte == 0x7F ? U'?' : cells::GlyphOf(byte));
  }
  text += "\r\n";
  Feed(text);
}

void ChildScreen::SendKey(std::string_view key) {
  // The encoded bytes come back through Output and so reach the sender.
  EncodeKey(vterm_, key);
}

void ChildScreen::Finish() {
  // A child may end without leaving the alternate screen; the buffer beneath it is then put back
  // here.
  if (saved_) {
    cells_ = *saved_;
    saved_.reset();
  }
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  surface_.SetCursor(ClampedRow(pos), ClampedColumn(pos));
}

bool ChildScreen::TakeChanged() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

// Packs the pen into a DOS attribute: foreground in bits 0-3, background in bits 4-6, blink in bit
// 7. On a 17h console, bold alone gives 1Fh and reverse alone 71h.
std::uint8_t ChildScreen::Attribute() const {
  const int console_fg = console_attribute_ & 0x0F;
  const int console_bg = (console_attribute_ >> 4) & 0x07;
  int fg = pen_.foreground < 0 ? console_fg : pen_.foreground;
  int bg = pen_.background < 0 ? console_bg : pen_.background;
  // Bold is applied before the swap, so under reverse its bit lands in the background and is
  // masked off: bold and reverse on 17h still give 71h.
  if (pen_.bold) fg |= 8;
  if (pen_.reverse) {
    const int old_fg = fg;
    fg = bg;
    bg = old_fg & 7;
  }
  // The console's blink lasts until the child picks a foreground: on 97h, foreground 2 gives 12h.
  const bool blink = pen_.blink || ((console_attribute_ & 0x80) != 0 && pen_.foreground < 0);
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (bg << 4) | fg);
}

void ChildScreen::EraseRect(int start_row, int end_row, int start_col, int end_col) {
  const cells::Cell blank = Blank();
  for (int row = std::max(start_row, 0); row < std::min(end_row, cells::kRows); ++row) {
    // Columns 0 to 5 (end exclusive) become 1 to 5 inclusive for FillRow.
    const int first = std::max(start_col, 0), last = std::min(end_col, cells::kColumns);
    if (first < last) cells_.FillRow(row + 1, first + 1, last, blank);
  }
  changed_ = true;
}

void ChildScreen::MoveRect(int dest_row, int dest_col, int src_row, int src_col, int rows,
                           int cols) {
  // Only what lies on the screen at both ends moves: libvterm's rectangles can reach past
  // it (insertions at the last column).
  const int skip_rows = std::max({0, -dest_row, -src_row});
  // Both ends skip the same amount, to keep them aligned: dest_col -1, src_col 0 and cols 5 become
  // 0, 1 and 4.
  const int skip_cols = std::max({0, -dest_col, -src_col});
  dest_row += skip_rows;
  src_row += skip_rows;
  dest_col += skip_cols;
  src_col += skip_cols;
  rows = std::min({rows - skip_rows, cells::kRows - dest_row, cells::kRows - src_row});
  cols = std::min({cols - skip_cols, cells::kColumns - dest_col, cells::kColumns - src_col});
  if (rows <= 0 || cols <= 0) return;
  // Row by row, in the order that never reads a row already overwritten.
  std::array<cells::Cell, cells::kColumns> row_cells;
  // Moving rows 0-2 down by one must start at the bottom: 2 to 3, 1 to 2, then 0 to 1. From the
  // top, row 0 would be copied into all three.
  const bool upward = dest_row <= src_row;
  for (int i = 0; i < rows; ++i) {
    const int r = upward ? i : rows - 1 - i;
    // Cells off the screen on either side are neither read nor written.
    const auto on_screen = [](int row, int column) {
      return row >= 0 && row < cells::kRows && column >= 0 && column < cells::kColumns;
    };
    // The whole row is read before any of it is written, so a sideways move may overlap itself.
    for (int c = 0; c < cols && c < cells::kColumns; ++c) {
      if (on_screen(src_row + r, src_col + c)) {
        row_cells[static_cast<std::size_t>(c)] = cells_.Get(src_row + r + 1, src_col + c + 1);
      }
    }
    for (int c = 0; c < cols && c < cells::kColumns; ++c) {
      if (on_screen(src_row + r, src_col + c) && on_screen(dest_row + r, dest_col + c)) {
        cells_.Put(dest_row + r + 1, dest_col + c + 1, row_cells[static_cast<std::size_t>(c)]);
      }
    }
  }
  changed_ = true;
}

}  // namespace ruk::host::runner

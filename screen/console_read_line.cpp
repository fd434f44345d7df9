#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screen/console.h"
#include "screen/line_end.h"
#include "screen/line_entry.h"

namespace ruk::screen {
namespace {

struct Position {
  int row;
  int column;  // 1-81
};

// Where an entry's characters stand on the screen: from the cell where typing began,
// row after row, as Write would put them one by one. Rows are brought in (scrolling
// rows 1 to 24 like a line end) only when a character needs them.
class EntryView {
 public:
  EntryView(cells::CellBuffer& cells, int row, int column)
      : cells_(cells), rows_{row}, first_column_(column) {}

  // Shows `text`; cells that held characters beyond its end become blanks.
  void Draw(const std::string& text, std::uint8_t attribute) {
    const std::size_t count = std::max(drawn_, text.size());
    if (count == 0) return;
    Bring(LineOf(count - 1) + 1, attribute);
    for (std::size_t k = 0; k < count; ++k) {
      const Position at = CellOf(k);
      if (at.row < 1) continue;  // scrolled off the top
      const auto character = static_cast<std::uint8_t>(k < text.size() ? text[k] : ' ');
      cells_.Put(at.row, at.column, cells::Cell{character, attribute});
    }
    drawn_ = text.size();
  }

  // The cursor for position `index` of an entry of `length` characters: on the character
  // there, or just behind the last one (column 81 when that one is in column 80).
  Position CursorAt(std::size_t index, std::size_t length) const {
    if (index < length) return CellOf(index);
    if (index == 0) return Position{rows_[0], first_column_};
    Position behind = CellOf(index - 1);
    ++behind.column;
    return behind;
  }

 private:
  std::size_t FirstLineCells() const { return static_cast<std::size_t>(81 - first_column_); }

  std::size_t LineOf(std::size_t k) const {
    if (k < FirstLineCells()) return 0;
    return 1 + (k - FirstLineCells()) / cells::kColumns;
  }

  Position CellOf(std::size_t k) const {
    const std::size_t line = LineOf(k);
    const int row = rows_[line];
    if (line == 0) return Position{row, first_column_ + static_cast<int>(k)};
    const auto offset = (k - FirstLineCells()) % cells::kColumns;
    return Position{row, 1 + static_cast<int>(offset)};
  }

  // Makes sure the entry has `lines` rows, each new one got as a line end would get it.
  void Bring(std::size_t lines, std::uint8_t attribute) {
    while (rows_.size() < lines) {
      const LineEndResult next = LineEndFrom(cells_, rows_.back(), cells::Cell{' ', attribute});
      if (next.scrolled) {
        for (int& row : rows_) {
          if (row <= 24) --row;
        }
      }
      rows_.push_back(next.row);
    }
  }

  cells::CellBuffer& cells_;
  std::vector<int> rows_;
  int first_column_;
  std::size_t drawn_ = 0;
};

}  // namespace

std::string Console::ReadLine(bool keep_cursor_on_row) {
  // The cursor is shown while the user types; CursorVisible comes back on every way out.
  struct VisibilityRestorer {
    bool& visible;
    bool saved;
    ~VisibilityRestorer() { visible = saved; }
  } restorer{cursor_visible_, cursor_visible_};
  cursor_visible_ = true;

  LineEntry entry;
  EntryView view(cells_, row_, column_);
  for (;;) {
    const Position cursor = view.CursorAt(entry.Cursor(), entry.Text().size());
    row_ = cursor.row;
    column_ = cursor.column;
    switch (entry.Apply(WaitKey())) {
      case LineEntry::Outcome::kEdited:
        view.Draw(entry.Text(), CurrentAttribute());
        break;
      case LineEntry::Outcome::kBell:
        Beep();
        break;
      case LineEntry::Outcome::kIgnored:
        break;
      case LineEntry::Outcome::kEnter: {
        cursor_visible_ = restorer.saved;
        if (!keep_cursor_on_row) {
          const Position end = view.CursorAt(entry.Text().size(), entry.Text().size());
          row_ = end.row;
          column_ = end.column;
          LineEnd();
        }
        PresentAsIs();
        return entry.Text();
      }
      case LineEntry::Outcome::kBreak:
        cursor_visible_ = restorer.saved;
        Write("*Break*");
        EndAfterKey();
    }
  }
}

}  // namespace ruk::screen

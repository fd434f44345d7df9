/*
 * Checks where written text lands on the 80 by 25 screen: fitting, wrapping, scrolling, zones and
 * numbers. The tests place the cursor, write, then compare cells and cursor with positions worked
 * out by hand. A text too long for the rest of its row starts on the next one, unless it begins at
 * column 1. After a full row the column stands at 81, and the move down is put off until something
 * more is written. Rows 1 to 24 scroll; row 25 stays.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

// A text of `length` characters cycling through the letters, so each cell can be told.
std::string Letters(int length, char first = 'a') {
  // The letters repeat after 26 while a row holds 80, and 80 % 26 is 2, so the same column on two
  // wrapped rows has different letters.
  std::string text;
  for (int k = 0; k < length; ++k) text += static_cast<char>(first + k % 26);
  return text;
}

// Where each character of a text written at (row, column) must land when the
// fit rule and the wrap put it: the first character's cell and the cursor after it.
struct FitCase {
  const char* name;
  int row, column, length;
  // The place after the write, with any scroll counted in: the text of WrapOnRow24Scrolls starts
  // on row 24 but is found on row 23.
  int first_row, first_column;
  // An end_column of 81 means that the row is full and the wrap has not happened yet.
  int end_row, end_column;
};

class ConsoleWrite : public ::testing::TestWithParam<FitCase> {};

TEST_P(ConsoleWrite, FitsAndWraps) {
  const FitCase& c = GetParam();
  FakeHost host;
  host.console.SetColor(14, 1);
  host.console.MoveTo(c.row, c.column);
  const std::string text = Letters(c.length);
  host.console.Write(text);

  // Walks the expected path cell by cell, going on at column 1 of the next row after column 80. An
  // empty text skips the loop, which leaves the cursor and blank checks.
  int row = c.first_row;
  int column = c.first_column;
  for (char expected : text) {
    ASSERT_EQ(host.cells.Get(row, column).character, static_cast<std::uint8_t>(expected))
        << "row " << row << " column " << column;
    EXPECT_EQ(host.Attribute(row, column), 0x1E);
    if (++column == 81) {
      column = 1;
      ++row;
    }
  }
  EXPECT_EQ(host.console.Row(), c.end_row);
  EXPECT_EQ(host.console.Column(), c.end_column);
  // Nothing was written before the first character on its row.
  EXPECT_EQ(host.Text(c.first_row, 1, c.first_column - 1),
            std::string(static_cast<std::size_t>(c.first_column - 1), ' '));
}

// From column 71 ten cells remain: ten characters fit and leave column 81, eleven move to row 6
// and end at column 12. At column 1 a text of 100 gains nothing by moving, so it wraps in place,
// 80 on row 5 and 20 on row 6, with the cursor at 21. From column 3 it ends the row first and does
// the same on rows 6 and 7.
INSTANTIATE_TEST_SUITE_P(
    Rules, ConsoleWrite,
    ::testing::Values(FitCase{"EndsRowWhenTextDoesNotFit", 5, 75, 10, 6, 1, 6, 11},
                      FitCase{"FillsRowToColumn81", 5, 11, 70, 5, 11, 5, 81},
                      FitCase{"ExactFitStaysOnRow", 5, 71, 10, 5, 71, 5, 81},
                      FitCase{"OneTooManyEndsRow", 5, 71, 11, 6, 1, 6, 12},
                      FitCase{"LongTextAtColumn1Wraps", 5, 1, 100, 5, 1, 6, 21},
                      FitCase{"LongTextNotAtColumn1EndsRowFirst", 5, 3, 100, 6, 1, 7, 21},
                      FitCase{"EmptyTextChangesNothing", 5, 40, 0, 5, 40, 5, 40},
                      FitCase{"WrapOnRow24Scrolls", 24, 1, 85, 23, 1, 24, 6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Console, Column81IsLeftByTextEndingInColumn80) {
  FakeHost host;
  host.console.MoveTo(5, 11);
  host.console.Write(Letters(70));
  EXPECT_EQ(host.console.Column(), 81);
  host.console.PresentAsIs();
  EXPECT_EQ(host.display.last_cursor.column, 80);  // shown on column 80

  // A line end from column 81 moves down once: no empty row.
  host.console.WriteLine("");
  EXPECT_EQ(host.console.Row(), 6);
  EXPECT_EQ(host.console.Column(), 1);
}

TEST(Console, Column81WriteGoesToNextRow) {
  FakeHost host;
  host.console.MoveTo(5, 11);
  host.console.Write(Letters(70));
  // At column 81 no cell is left, so even one character goes to the next row.
  host.console.Write("x");
  EXPECT_EQ(host.Row(6), "x");
  EXPECT_EQ(host.console.Row(), 6);
  EXPECT_EQ(host.console.Column(), 2);
}

TEST(Console, WriteLineAfterFullRowLeavesNoEmptyRow) {
  FakeHost host;
  host.console.MoveTo(5, 1);
  // The 80 letters leave column 81, and the line end completes that pending move instead of adding
  // a second one, so "next" lands on row 6, not 7.
  host.console.WriteLine(Letters(80));
  host.console.WriteLine("next");
  EXPECT_EQ(host.Row(5), Letters(80));
  EXPECT_EQ(host.Row(6), "next");
  EXPECT_EQ(host.console.Row(), 7);
}

TEST(Console, WrapOnRow25ContinuesOnRow24) {
  FakeHost host;
  host.console.MoveTo(24, 1);
  host.console.Write("above");
  host.console.MoveTo(25, 1);
  // 80 of the 85 letters fill row 25. The wrap then scrolls rows 1 to 24, which takes "above" from
  // 24 to 23, and the last five go on the freed row 24.
  host.console.Write(Letters(85));
  EXPECT_EQ(host.Row(25), Letters(80));  // row 25 is never scrolled
  EXPECT_EQ(host.Row(23), "above");
  EXPECT_EQ(host.Row(24), Letters(85).substr(80));
  EXPECT_EQ(host.console.Row(), 24);
  EXPECT_EQ(host.console.Column(), 6);
}

// Carriage return and line feed do not move the cursor to a new line here: each byte takes one
// cell, so five bytes from column 1 end at column 6.
TEST(Console, ControlBytesAreWrittenAsCharacters) {
  FakeHost host;
  host.console.Write(std::string("\x01\x07\x0D\x0A\x1B", 5));
  EXPECT_EQ(host.Text(1, 1, 5), std::string("\x01\x07\x0D\x0A\x1B", 5));
  EXPECT_EQ(host.console.Column(), 6);
}

// Line ends: rows 1 to 24 scroll, row 25 never does.
struct LineEndCase {
  const char* name;
  int row;
  int end_row;
  bool scrolls;
};

class ConsoleLineEnd : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ConsoleLineEnd, MovesOrScrolls) {
  const LineEndCase& c = GetParam();
  FakeHost host;
  // Labels go on all rows first, so that a row's content tells where it came from. Write adds no
  // line end, which keeps this setup from scrolling.
  for (int row = 1; row <= 25; ++row) {
    host.console.MoveTo(row, 1);
    host.console.Write("row " + std::to_string(row));
  }
  host.console.SetColor(15, 2);
  host.console.MoveTo(c.row, 30);
  host.console.WriteLine("end");

  EXPECT_EQ(host.console.Row(), c.end_row);
  EXPECT_EQ(host.console.Column(), 1);
  // A two-digit label takes 6 columns, so 23 blanks lead up to "end" at column 30.
  EXPECT_EQ(host.Row(25), c.row == 25 ? "row 25" + std::string(23, ' ') + "end" : "row 25");
  if (!c.scrolls) {
    EXPECT_EQ(host.Row(1), "row 1");
    EXPECT_EQ(host.Row(c.row), "row " + std::to_string(c.row) + std::string(23, ' ') + "end");
    return;
  }
  // Row 1 is lost, each row moved up, and row 24 is blank in the current colours.
  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(host.Row(row).substr(0, 6), ("row " + std::to_string(row + 1)).substr(0, 6));
  }
  // Here "end" was written before the scroll and moved up with its row.
  if (c.row == 24) {
    EXPECT_EQ(host.Row(23), "row 24" + std::string(23, ' ') + "end");
  }
  EXPECT_EQ(host.cells.RowText(24), std::string(80, ' '));
  // 15 on 2 is 0x2F. The freed row takes the colours current at the scroll, not those of the
  // labels.
  EXPECT_EQ(host.cells.RowAttributes(24), std::string(80, '\x2F'));
}

// Row 23 is the last from which a line end simply moves down. From 24 and 25 the cursor lands on
// 24 both times, the row just blanked by the scroll.
INSTANTIATE_TEST_SUITE_P(Rows, ConsoleLineEnd,
                         ::testing::Values(LineEndCase{"Row23MovesDown", 23, 24, false},
                                           LineEndCase{"Row24Scrolls", 24, 24, true},
                                           LineEndCase{"Row25ScrollsAboveIt", 25, 24, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Zones: the text, then blanks up to the next zone or a line end.
struct ZoneCase {
  const char* name;
  // Zones are 14 wide and begin at columns 1, 15, 29, 43 and 57. A text that ends in the fifth
  // zone gets a line end instead of blanks.
  int column, length;
  int end_row, end_column;
};

class ConsoleZones : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ConsoleZones, AdvancesToNextZone) {
  const ZoneCase& c = GetParam();
  FakeHost host;
  host.console.SetColor(7, 3);
  host.console.MoveTo(5, c.column);
  host.console.WriteZoned(Letters(c.length));
  EXPECT_EQ(host.console.Row(), c.end_row);
  EXPECT_EQ(host.console.Column(), c.end_column);
  // Where the advance ended the line, end_column is 1 on another row and gives no range of blanks
  // to check.
  if (c.end_row == 5) {
    // The advance is made of blanks in the current colours.
    for (int column = c.column + c.length; column < c.end_column; ++column) {
      EXPECT_EQ(host.cells.Get(5, column), (cells::Cell{' ', 0x37})) << "column " << column;
    }
  }
}

// A text of 14 from column 1 ends at 15, already a zone start, yet a whole zone of blanks follows
// up to 29. From column 43, 13 characters end at 56 and one blank reaches 57, while 14 end at 57,
// inside the fifth zone, and so end the line.
INSTANTIATE_TEST_SUITE_P(Zones, ConsoleZones,
                         ::testing::Values(ZoneCase{"ShortText", 1, 3, 5, 15},
                                           ZoneCase{"EmptyText", 1, 0, 5, 15},
                                           ZoneCase{"FullZoneOnBoundary", 1, 14, 5, 29},
                                           ZoneCase{"IntoFifthZone", 43, 13, 5, 57},
                                           ZoneCase{"InFifthZoneEndsLine", 57, 1, 6, 1},
                                           ZoneCase{"EndingOnFifthBoundaryEndsLine", 43, 14, 6, 1},
                                           ZoneCase{"FromColumn81EndsLine", 71, 10, 6, 1},
                                           ZoneCase{"SpanningZones", 15, 20, 5, 43}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Console, FiveZonedTextsFillARow) {
  FakeHost host;
  host.console.MoveTo(3, 1);
  // 13 letters and a blank make up one zone, so the texts start at 1, 15, 29, 43 and 57. The fifth
  // has no zone after it, so its advance is the line end to row 4.
  for (int k = 0; k < 5; ++k) host.console.WriteZoned(Letters(13, static_cast<char>('a' + k)));
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(host.Text(3, 1 + 14 * k, 14), Letters(13, static_cast<char>('a' + k)) + " ");
  }
  EXPECT_EQ(host.console.Row(), 4);
  EXPECT_EQ(host.console.Column(), 1);
}

struct NumberCase {
  std::int16_t value;
  // The sign, with a blank for zero and above, then the digits and one trailing blank.
  std::string form;
};

class ConsoleNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConsoleNumber, WritesSignDigitsAndBlank) {
  const NumberCase& c = GetParam();
  FakeHost host;
  host.console.MoveTo(2, 10);
  host.console.WriteNumber(c.value);
  // Reads one cell beyond the form to show that nothing more was written: for 7 the form takes
  // columns 10 to 12, and 13, where the cursor stands, is still blank.
  EXPECT_EQ(host.Text(2, 10, static_cast<int>(c.form.size()) + 1), c.form + " ");
  EXPECT_EQ(host.console.Column(), 10 + static_cast<int>(c.form.size()));
}

// -32768 is the lowest 16-bit value and its positive counterpart does not fit the type, so code
// that negates within 16 bits would get it wrong.
INSTANTIATE_TEST_SUITE_P(Forms, ConsoleNumber,
                         ::testing::Values(NumberCase{0, " 0 "}, NumberCase{7, " 7 "},
                                           NumberCase{-3, "-3 "}, NumberCase{-12, "-12 "},
                                           NumberCase{-32768, "-32768 "},
                                           NumberCase{32767, " 32767 "}));

TEST(Console, WriteNumberFitsWithItsTrailingBlank) {
  FakeHost host;
  host.console.MoveTo(2, 75);  // 6 columns left; "-32768 " is 7
  // The trailing blank counts towards the fit: "-32768" alone would fill columns 75 to 80, but
  // with its blank the whole number moves to row 3 rather than being split.
  host.console.WriteNumber(-32768);
  EXPECT_EQ(host.Row(2), "");
  EXPECT_EQ(host.Text(3, 1, 7), "-32768 ");

  host.console.MoveTo(5, 74);  // 7 columns left: fits exactly
  host.console.WriteNumber(-32768);
  EXPECT_EQ(host.Text(5, 74, 7), "-32768 ");
  EXPECT_EQ(host.console.Column(), 81);
}

}  // namespace
}  // namespace ruk::testing

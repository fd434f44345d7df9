/*
 * Runs the box, separator, title bar and prompt routines on a FakeHost's console and reads back
 * what they left: characters, attributes, cursor, colours and key queue. A test builds its own
 * host, so nothing drawn carries over to the next. State that a call must change or keep is set
 * before it, and keys are queued before the call that waits for them. Attributes are compared as
 * single bytes, with the background in the high half and the foreground in the low, as in 0x78 for
 * 8 on 7.
 */
#include "screen/frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_host.h"
#include "tests/support/times.h"

namespace ruk::testing {
namespace {

using screen::AskYesNo;
using screen::DrawBox;
using screen::DrawSeparator;
using screen::DrawTitleBar;
using screen::HitAnyKeyPrompt;

// Every cell of the box's rows and columns, checked against its edges and interior.
void ExpectBox(const FakeHost& host, int top, int left, int bottom, int right,
               std::uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      char expected = ' ';
      // The sides are tested first, so the corners are full blocks \xDB and not the half blocks of
      // the top and bottom edges.
      if (column == left || column == right) {
        expected = '\xDB';
      } else if (row == bottom) {
        expected = '\xDC';
      } else if (row == top) {
        expected = '\xDF';
      }
      EXPECT_EQ(host.cells.Get(row, column),
                (cells::Cell{static_cast<std::uint8_t>(expected), attribute}))
          << "row " << row << " column " << column;
    }
  }
}

TEST(DrawBox, TitleBoxFillsItsInteriorAndHidesTheCursor) {
  FakeHost host;
  // Shown first, so that the hidden cursor found below is the work of DrawBox.
  host.console.SetCursorVisible(1);
  DrawBox(host.console, 1, 1, 3, 80, 8, 7);
  ExpectBox(host, 1, 1, 3, 80, 0x78);
  EXPECT_EQ(host.Text(2, 2, 78), Times(' ', 78));
  EXPECT_FALSE(host.console.CursorVisible());
  EXPECT_EQ(host.console.Foreground(), 8);
  EXPECT_EQ(host.console.Background(), 7);
  EXPECT_EQ(host.console.Row(), 3);
  // One past the last cell drawn, 80 + 1: the cursor has not wrapped, and row 4 stays empty.
  EXPECT_EQ(host.console.Column(), 81);
  EXPECT_EQ(host.Row(4), "");
}

TEST(DrawBox, ErrorBoxLeavesTheRestAlone) {
  FakeHost host;
  DrawBox(host.console, 20, 52, 23, 78, 12, 4);
  ExpectBox(host, 20, 52, 23, 78, 0x4C);
  // Rows 19 and 24 are the neighbours above and below the box; columns 1 to 51 and 79 to 80 lie on
  // either side of it.
  for (int row = 19; row <= 24; ++row) {
    EXPECT_EQ(host.Text(row, 1, 51), Times(' ', 51));
    EXPECT_EQ(host.Text(row, 79, 2), "  ");
  }
  EXPECT_EQ(host.console.Row(), 23);
  EXPECT_EQ(host.console.Column(), 79);
}

TEST(DrawBox, WithoutInteriorRowKeepsVisibility) {
  for (int visible : {0, 1}) {
    FakeHost host;
    host.console.SetCursorVisible(visible);
    // Rows 10 and 11 are both edges, so there is no interior row to fill, and the cursor must come
    // out as it went in, hidden or shown.
    DrawBox(host.console, 10, 5, 11, 20, 9, 1);
    ExpectBox(host, 10, 5, 11, 20, 0x19);
    EXPECT_EQ(host.console.CursorVisible(), visible == 1);
    EXPECT_EQ(host.Row(12), "");
  }
}

TEST(DrawBox, WidthZeroIsTwoBlocksPerRow) {
  FakeHost host;
  // Columns 10 and 11 are both side edges, leaving 11 - 10 - 1 = 0 columns between them. Rows 5
  // and 6 are still interior rows, so the cursor is hidden although there is nothing to fill.
  DrawBox(host.console, 4, 10, 7, 11, 15, 0);
  for (int row = 4; row <= 7; ++row) {
    EXPECT_EQ(host.Row(row), Times(' ', 9) + "\xDB\xDB") << "row " << row;
  }
  EXPECT_FALSE(host.console.CursorVisible());
}

TEST(DrawBox, ImpossibleShapesDrawNothing) {
  FakeHost host;
  host.console.SetColor(7, 0);
  // Colours, position and a visible cursor get known values first, so that a rejected shape can be
  // seen to leave them alone. The narrowest box that is drawn has right = left + 1.
  host.console.MoveTo(3, 3, 1);
  const cells::CellBuffer before = host.cells;
  ErrorRecorder recorder;
  DrawBox(host.console, 5, 10, 8, 9, 15, 1);   // right < left + 1
  DrawBox(host.console, 8, 10, 5, 20, 15, 1);  // bottom < top
  EXPECT_EQ(host.cells, before);
  EXPECT_TRUE(recorder.failures.empty());
  EXPECT_EQ(host.console.Row(), 3);
  EXPECT_TRUE(host.console.CursorVisible());
  EXPECT_EQ(host.console.Foreground(), 7);
}

struct RoundCase {
  float foreground, background;
  int rounded_foreground, rounded_background;
};

class DrawBoxColours : public ::testing::TestWithParam<RoundCase> {};

// The console must report the rounded colours, and a cell inside the box must carry the attribute
// made from them, so rounding cannot differ between the two.
TEST_P(DrawBoxColours, RoundHalfToEven) {
  const RoundCase& c = GetParam();
  FakeHost host;
  DrawBox(host.console, 2, 2, 4, 6, c.foreground, c.background);
  EXPECT_EQ(host.console.Foreground(), c.rounded_foreground);
  EXPECT_EQ(host.console.Background(), c.rounded_background);
  EXPECT_EQ(host.Attribute(3, 4), cells::MakeAttribute(c.rounded_foreground, c.rounded_background));
}

// An exact half goes to the even neighbour, 8.5 to 8 but 9.5 to 10, where rounding halves up would
// give 9 and 10. Other fractions go to the nearest number, 14.51 to 15 and 2.49 to 2. A foreground
// above 15 is reported as 28, not reduced.
INSTANTIATE_TEST_SUITE_P(Halves, DrawBoxColours,
                         ::testing::Values(RoundCase{8.5f, 6.5f, 8, 6},
                                           RoundCase{9.5f, 0.5f, 10, 0},
                                           RoundCase{12.4f, 3.6f, 12, 4},
                                           RoundCase{28.5f, 1.5f, 28, 2},
                                           RoundCase{14.51f, 2.49f, 15, 2}));

TEST(DrawBox, ColourOutOfRangeRaisesError5) {
  FakeHost host;
  ErrorRecorder recorder;
  // Foreground 40 is refused, and the valid background 1 is not applied either: the box comes out
  // as 0x07, 7 on 0. The error does not stop the drawing.
  DrawBox(host.console, 2, 2, 3, 6, 40.0f, 1.0f);
  EXPECT_EQ(recorder.Numbers(), std::vector<int>{5});
  EXPECT_EQ(host.console.Foreground(), 7);  // drawn in the colours already set
  ExpectBox(host, 2, 2, 3, 6, 0x07);
}

TEST(DrawSeparator, WritesSquaresAndEndsTheLine) {
  FakeHost host;
  host.console.MoveTo(6, 1);
  DrawSeparator(host.console);
  EXPECT_EQ(host.Row(6), Times('\xFE', 79));
  // The 79 squares stop one cell short of the row's end, so column 80 keeps 0x07, and ending the
  // line leaves the cursor at the start of row 7.
  EXPECT_EQ(host.cells.RowAttributes(6), Times('\x09', 79) + "\x07");
  EXPECT_EQ(host.console.Row(), 7);
  EXPECT_EQ(host.console.Column(), 1);
}

TEST(DrawSeparator, AfterTextStartsOnTheNextRow) {
  FakeHost host;
  // Leaves the cursor at column 5 of row 1, so the separator has to end that line before its first
  // square.
  host.console.Write("scan");
  DrawSeparator(host.console);
  EXPECT_EQ(host.Row(1), "scan");
  EXPECT_EQ(host.Row(2), Times('\xFE', 79));
  EXPECT_EQ(host.console.Row(), 3);
}

TEST(DrawTitleBar, ExactCells) {
  FakeHost host;
  // Another colour and some text come first, to show that the title bar depends on neither.
  host.console.SetColor(12, 4);
  host.console.Write("old");
  DrawTitleBar(host.console);

  const std::string banner = "  RUK - Kestrana  v2.0  ";
  EXPECT_EQ(host.Row(1), "\xDB" + Times('\xDF', 78) + "\xDB");
  // 1 + 6 + 24 + 48 + 1 = 80 cells. The banner's 24 include its padding spaces, which share its
  // attribute 0x0F, so the attributes below split as 7 + 24 + 49.
  EXPECT_EQ(host.Row(2), "\xDB" + Times(' ', 6) + banner + Times(' ', 48) + "\xDB");
  EXPECT_EQ(host.Row(3), "\xDB" + Times('\xDC', 78) + "\xDB");
  EXPECT_EQ(host.cells.RowAttributes(1), Times('\x78', 80));
  EXPECT_EQ(host.cells.RowAttributes(2), Times('\x78', 7) + Times('\x0F', 24) + Times('\x78', 49));
  EXPECT_EQ(host.cells.RowAttributes(3), Times('\x78', 80));
  for (int row = 4; row <= 25; ++row) {
    EXPECT_EQ(host.cells.RowText(row), Times(' ', 80));
    EXPECT_EQ(host.cells.RowAttributes(row), Times('\x0F', 80));
  }
  EXPECT_EQ(host.console.Row(), 6);
  EXPECT_EQ(host.console.Column(), 1);
  EXPECT_TRUE(host.console.CursorVisible());
  // Writing more shows that 15 on 0 is left as the current colour, and not merely painted on the
  // cleared rows.
  host.console.Write("next");
  EXPECT_EQ(host.Text(6, 1, 4), "next");
  EXPECT_EQ(host.Attribute(6, 1), 0x0F);
}

struct YesNoCase {
  const char* name;
  std::vector<std::string> keys;
  std::string answer;
};

class AskYesNoKeys : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(AskYesNoKeys, AnswersAndSwallowsOthers) {
  const YesNoCase& c = GetParam();
  FakeHost host;
  host.console.SetColor(14, 1);
  host.console.MoveTo(8, 30, 1);
  // Copied for comparison: the question echoes no key, neither a swallowed one nor the answer.
  const cells::CellBuffer before = host.cells;
  for (const auto& key : c.keys) host.keys.Type(key);
  host.keys.Type("after");

  EXPECT_EQ(screen::AnswerText(AskYesNo(host.console)), c.answer);
  EXPECT_EQ(host.console.PollKey(), "after");  // keys after the answer stay queued
  EXPECT_EQ(host.cells, before);
  EXPECT_EQ(host.console.Row(), 8);
  EXPECT_EQ(host.console.Column(), 30);
  EXPECT_EQ(host.console.Foreground(), 14);
  EXPECT_TRUE(host.console.CursorVisible());
}

// Keys of two characters begin with a zero byte, so they are built with an explicit length; from
// the literal alone the string would end at that byte and be empty. A line feed is swallowed,
// while a carriage return answers Yes.
INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoKeys,
    ::testing::Values(YesNoCase{"LowerY", {"y"}, "Yes"}, YesNoCase{"UpperY", {"Y"}, "Yes"},
                      YesNoCase{"Enter", {"\r"}, "Yes"}, YesNoCase{"LowerN", {"n"}, "No"},
                      YesNoCase{"UpperN", {"N"}, "No"},
                      YesNoCase{"OthersSwallowed",
                                {"1", "\x1B", " ", "x", std::string("\0\x3B", 2),
                                 std::string("\0\x4B", 2), std::string("\0\x15", 2),
                                 std::string("\0\x31", 2), std::string("\0\0", 2), "\n", "n"},
                                "No"},
                      YesNoCase{"FirstAnswerCounts", {"q", "Y"}, "Yes"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The last two fields are where the cursor must stand afterwards: straight after the prompt, or at
// column 1 of the next row when `end_line` is set.
struct PromptCase {
  const char* name;
  int row, column;
  std::string left, right;
  int arrow_colour, text_colour, background;
  bool end_line, hide_cursor;
  int end_row, end_column;
};

class HitAnyKey : public ::testing::TestWithParam<PromptCase> {};

TEST_P(HitAnyKey, WritesPromptAndTakesOneKey) {
  const PromptCase& c = GetParam();
  FakeHost host;
  host.console.MoveTo(c.row, c.column, 1);
  // Both keys are in place before the prompt starts waiting. The first has two characters and must
  // still count as one key.
  host.keys.Script({std::string("\0\x3B", 2), "next"});
  HitAnyKeyPrompt(host.console, c.left, c.right, c.arrow_colour, c.text_colour, c.background,
                  c.end_line ? screen::PromptEnd::kLineEnd : screen::PromptEnd::kStayOnRow,
                  c.hide_cursor ? screen::PromptCursor::kHidden : screen::PromptCursor::kAsItWas);

  const std::string prompt = c.left + " Hit Any Key " + c.right;
  EXPECT_EQ(host.Text(c.row, c.column, static_cast<int>(prompt.size())), prompt);
  const std::uint8_t arrow = cells::MakeAttribute(c.arrow_colour, c.background);
  const std::uint8_t text = cells::MakeAttribute(c.text_colour, c.background);
  int column = c.column;
  for (std::size_t k = 0; k < prompt.size(); ++k, ++column) {
    // The words with their surrounding spaces are 13 characters and take the text colour; what is
    // passed as `left` and `right`, padding included, takes the arrow colour.
    const bool in_text = k >= c.left.size() && k < c.left.size() + 13;
    EXPECT_EQ(host.Attribute(c.row, column), in_text ? text : arrow) << "column " << column;
  }
  EXPECT_EQ(host.console.Row(), c.end_row);
  EXPECT_EQ(host.console.Column(), c.end_column);
  EXPECT_EQ(host.console.CursorVisible(), !c.hide_cursor);
  EXPECT_EQ(host.display.last_cursor.visible, !c.hide_cursor);  // as shown while waiting
  // The right arrow is written last, so its colour is the one that stays set.
  EXPECT_EQ(host.console.Foreground(), c.arrow_colour);
  EXPECT_EQ(host.console.Background(), c.background);
  // The function key ended the wait and was consumed; the next key was not touched.
  EXPECT_EQ(host.keys.Pending(), 1u);
  EXPECT_EQ(host.console.PollKey(), "");
}

// Without a line end, the end column is the start plus the prompt's length: MissingSettings gives
// 1 + 25 + 13 + 1 = 40, NoArchive 63 + 1 + 13 + 1 = 78.
INSTANTIATE_TEST_SUITE_P(
    Uses, HitAnyKey,
    ::testing::Values(PromptCase{"MissingSettings", 7, 1, Times(' ', 24) + "\xAF", "\xAE", 28, 15,
                                 0, false, false, 7, 40},
                      PromptCase{"ClosingSummary", 22, 40, Times(' ', 13) + "\xAF ", " \xAE", 31,
                                 12, 1, true, true, 23, 1},
                      PromptCase{"Listing", 12, 1, Times(' ', 29) + "\xAF ", " \xAE", 31, 12, 0,
                                 true, true, 13, 1},
                      PromptCase{"NoArchive", 20, 63, "\xAF", "\xAE", 31, 12, 1, false, false, 20,
                                 78},
                      PromptCase{"ConfigurationEnd", 22, 28, Times(' ', 23) + "\xAF", "\xAE", 28,
                                 15, 1, false, false, 22, 66}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace ruk::testing

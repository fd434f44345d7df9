/*
 * Checks the picture the main screen draws by running it on a fake console and reading back the
 * character cells. Each test passes settings and a path to DrawMainScreen, then compares the cells
 * with a stored golden picture, with chosen cells, or with another drawing. Rows and columns count
 * from 1 on a screen of 25 by 80. The tests dwell on texts that are too long for their place,
 * where one column more or less shows.
 */
#include "mainscreen/main_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "tests/support/fake_host.h"
#include "tests/support/golden.h"
#include "tests/support/times.h"

namespace ruk::mainscreen {
namespace {

using cells::CellBuffer;

using testing::Times;

struct Case {
  const char* what;
  const char* golden;
  // Index 0 switches the comment on, 1 is its file name and 2 is the scan setting.
  std::array<std::string, 7> settings;  // in file order
  std::string path;
};

TEST(MainScreen, MatchesItsSnapshotCellByCell) {
  const std::string long_path = "C:\\" + Times('D', 57);        // 60 characters: to row 7
  // The path starts in column 24, so 57 characters end at 24 + 57 - 1 = 80. The 60 above would
  // need column 83 and go to the next row instead.
  const std::string edge_path = "C:\\ZIPS\\" + Times('E', 49);  // 57: ends in column 80
  const std::string over_line = Times('W', 10) + ".TXT" + Times('W', 26);  // 40: cut at column 49
  const std::string long_name = Times('L', 56) + ".TXT";                   // 60: cut at column 49
  const Case cases[] = {
      {"all on, a hand-edited no",
       "main_screen_all_on",
       {"Yes", "NOTES.TXT", "Yes", "Yes", "Yes", "no", "Yes"},
       "C:\\ZIPS"},
      {"lower-case yes, scan off",
       "main_screen_scan_off",
       {"yes", "X.TXT", "No", "Yes", "Yes", "Yes", "No"},
       edge_path},
      {"empty sub-settings, a long path and a long name",
       "main_screen_long_path_and_name",
       {"Yes", long_name, "Yes", "", "", "", ""},
       long_path},
      {"a name up to the vertical line, scan spelt YES",
       "main_screen_name_over_the_line",
       {"Yes", over_line, "YES", "Yes", "Yes", "Yes", "Yes"},
       "C:\\"},
      {"comment on with no name",
       "main_screen_comment_without_name",
       {"Yes", "", "Yes", "No", "No", "No", "Yes"},
       "C:\\A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeHost host;
    // Colours and a position unlike those expected below, so a drawing that relied on what it
    // found would fail.
    host.console.SetColor(4, 2);
    host.console.MoveTo(3, 3, 1);
    DrawMainScreen(host.console, config::SettingsFromTexts(c.settings), c.path);
    EXPECT_TRUE(testing::MatchesGolden(host.cells, c.golden));
    // The place and colours left behind matter to what is written next: progress text goes to row
    // 22, column 11.
    EXPECT_EQ(host.console.Row(), 22);
    EXPECT_EQ(host.console.Column(), 11);
    EXPECT_FALSE(host.console.CursorVisible());
    EXPECT_EQ(host.console.Foreground(), 15);
    EXPECT_EQ(host.console.Background(), 1);
  }
}

TEST(MainScreen, TheLongPathIsCoveredByTheDoubleLineButForItsFirstCharacter) {
  testing::FakeHost host;
  DrawMainScreen(host.console, {}, "Q:\\" + Times('D', 57));
  EXPECT_EQ(host.cells.Get(7, 1).character, 'Q');
  EXPECT_EQ(host.cells.Get(7, 2).character, 0xCD);
  // The path is moved down whole, not split, so its old place stays blank.
  EXPECT_EQ(host.Text(6, 24, 56), Times(' ', 56));
}

TEST(MainScreen, ACommentFileNameIsCutAtItsFieldsEdgeBesideTheVerticalLine) {
  testing::FakeHost plain;
  // The picture with no comment name; all but the name's cells must match it below.
  DrawMainScreen(plain.console,
                 config::SettingsFromTexts({"No", "", "Yes", "No", "No", "No", "No"}), "C:\\ZIPS");
  // One under the field's 20 columns, exactly full, one over, then far over; 3000 is more than the
  // screen's 2000 cells.
  for (const std::size_t length : {19U, 20U, 21U, 50U, 80U, 3000U}) {
    SCOPED_TRACE(length);
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('A' + i % 26);
    testing::FakeHost host;
    DrawMainScreen(host.console,
                   config::SettingsFromTexts({"Yes", name, "Yes", "No", "No", "No", "No"}),
                   "C:\\ZIPS");
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // Row 9 from column 30 holds the name, as far as column 49 at most.
        const bool name_cell = row == 9 && column >= 30 &&
                               column < 30 + static_cast<int>(std::min<std::size_t>(length, 20));
        const cells::Cell expected =
            name_cell ? cells::Cell{static_cast<std::uint8_t>(
                                        name[static_cast<std::size_t>(column - 30)]),
                                    cells::MakeAttribute(12, 1)}
                      : plain.cells.Get(row, column);
        EXPECT_EQ(host.cells.Get(row, column), expected) << "row " << row << " column " << column;
      }
    }
  }
}

TEST(MainScreen, DrawingTwiceGivesTheSamePicture) {
  testing::FakeHost host;
  const config::Settings settings =
      config::SettingsFromTexts({"Yes", "A.TXT", "Yes", "No", "No", "No", "No"});
  DrawMainScreen(host.console, settings, "C:\\ZIPS");
  // A copy, since the second drawing goes into the same cells.
  const CellBuffer first = host.cells;
  // Leftovers of a run, which the second drawing must cover.
  host.console.MoveTo(10, 55);
  host.console.Write(" 12 ");
  host.console.MoveTo(22, 11);
  host.console.Write("Processing...");
  DrawMainScreen(host.console, settings, "C:\\ZIPS");
  EXPECT_EQ(testing::Snapshot(host.cells), testing::Snapshot(first));
}

}  // namespace
}  // namespace ruk::mainscreen

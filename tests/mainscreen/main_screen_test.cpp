#include "mainscreen/main_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "screen/frames.h"
#include "tests/support/fake_host.h"

namespace ruk::mainscreen {
namespace {

using cells::CellBuffer;

// The main screen as its drawing steps describe it, put cell by cell without any of the
// console's writing rules: the title bar and box from the frames, then every step in its
// order, so that a later step covers an earlier one. Where the path or the comment file name
// go is given, as the fit rule places them.
struct Layout {
  int path_row = 6, path_column = 24;
  int comment_row = 9, comment_column = 30;
};

class Picture {
 public:
  Picture() {
    testing::FakeHost frames;
    DrawTitleBar(frames.console);
    DrawBox(frames.console, 5, 1, 23, 80, 9, 1);
    cells_ = frames.cells;
  }
  void Put(int row, int column, const std::string& text, int fg, int bg) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      ASSERT_LE(column + static_cast<int>(k), 80) << text;
      cells_.Put(row, column + static_cast<int>(k),
                 cells::Cell{static_cast<std::uint8_t>(text[k]), cells::MakeAttribute(fg, bg)});
    }
  }
  const CellBuffer& Cells() const { return cells_; }

 private:
  CellBuffer cells_;
};

std::string Times(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

CellBuffer Expected(const Layout& at, const std::string& path,
                    const std::array<std::string, 6>& values) {
  Picture p;
  for (int row = 8; row <= 20; ++row) p.Put(row, 50, "\xBA", 0, 1);
  p.Put(6, 3, " Current Directory: ", 15, 0);
  p.Put(6, 23, " ", 14, 1);
  p.Put(at.path_row, at.path_column, path, 14, 1);
  p.Put(7, 2, Times('\xCD', 48) + "\xCB" + Times('\xCD', 29), 0, 1);
  p.Put(21, 2, Times('\xCD', 48) + "\xCA" + Times('\xCD', 29), 0, 1);
  p.Put(15, 2, Times('\xC4', 48) + "\xB6", 0, 1);
  p.Put(11, 50, "\xC7" + Times('\xC4', 29), 0, 1);
  p.Put(8, 3, " Current Settings: ", 15, 0);
  const char* labels[6] = {
      "\xFE Add ZIP comment   =  ", "\xFE Allow sound       =  ", "\xFE Use virus SCAN    =  ",
      "\xF9 Memory Checking =  ",   "\xF9 Scan data files =  ",   "\xF9 Generate Report =  "};
  for (int i = 0; i < 6; ++i) {
    const auto k = static_cast<std::size_t>(i);
    p.Put(9 + i, i < 3 ? 7 : 9, labels[k], 15, 1);
    if (i == 0) {
      p.Put(at.comment_row, at.comment_column, values[0], 12, 1);
    } else {
      p.Put(9 + i, 30, values[k], 12, 1);
    }
  }
  p.Put(8, 52, "Number of .ZIP files found", 15, 1);
  p.Put(9, 52, "in current directory", 15, 1);
  p.Put(10, 52, "=> ", 15, 1);
  p.Put(12, 55, " Command Menu ", 15, 0);
  p.Put(14, 55, "[1] Start processing", 15, 1);
  p.Put(15, 55, "[2] Change settings", 15, 1);
  p.Put(16, 55, "[3] List ZIP files", 15, 1);
  p.Put(17, 55, "[4] Shell to DOS", 15, 1);
  p.Put(18, 55, "[5] Exit program", 15, 1);
  p.Put(16, 3, " Current File: ", 15, 0);
  p.Put(18, 4, "Authenticity Verification: ", 15, 1);
  p.Put(19, 4, "Include ZIP comment (-z) : ", 15, 1);
  p.Put(20, 4, "McAfee's Virus SCANning  : ", 15, 1);
  p.Put(20, 55, "Select: ", 15, 1);
  p.Put(22, 2, " Status: ", 15, 1);
  return p.Cells();
}

// Every cell that differs, as "row,column: got char/attribute, expected char/attribute".
std::string Differences(const CellBuffer& got, const CellBuffer& expected) {
  std::ostringstream out;
  int shown = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const cells::Cell g = got.Get(row, column), e = expected.Get(row, column);
      if (g == e || ++shown > 20) continue;
      out << row << "," << column << ": got " << int{g.character} << "/" << int{g.attribute}
          << ", expected " << int{e.character} << "/" << int{e.attribute} << "\n";
    }
  }
  return out.str();
}

struct Case {
  const char* what;
  config::Settings settings;
  std::string path;
  Layout at;
  std::array<std::string, 6> values;
};

TEST(MainScreen, MatchesItsDrawingStepsCellByCell) {
  const std::string long_path = "C:\\" + Times('D', 57);        // 60 characters: to row 7
  const std::string edge_path = "C:\\ZIPS\\" + Times('E', 49);  // 57: ends in column 80
  const std::string over_line = Times('W', 10) + ".TXT" + Times('W', 26);  // 40: over column 50
  const std::string long_name = Times('L', 56) + ".TXT";                   // 60: to row 10
  const Case cases[] = {
      {"all on, a hand-edited no",
       {"Yes", "NOTES.TXT", "Yes", "Yes", "Yes", "no", "Yes"},
       "C:\\ZIPS",
       {},
       {"NOTES.TXT", "Yes", "Yes", "No", "Yes", "Yes"}},
      {"lower-case yes, scan off",
       {"yes", "X.TXT", "No", "Yes", "Yes", "Yes", "No"},
       edge_path,
       {},
       {"No", "No", "No", "N/A", "N/A", "N/A"}},
      {"empty sub-settings, a long path and a long name",
       {"Yes", long_name, "Yes", "", "", "", ""},
       long_path,
       {7, 1, 10, 1},
       {long_name, "No", "Yes", "Yes", "No", "Yes"}},
      {"a name over the vertical line, scan spelt YES",
       {"Yes", over_line, "YES", "Yes", "Yes", "Yes", "Yes"},
       "C:\\",
       {},
       {over_line, "Yes", "No", "N/A", "N/A", "N/A"}},
      {"comment on with no name",
       {"Yes", "", "Yes", "No", "No", "No", "Yes"},
       "C:\\A",
       {},
       {"", "Yes", "Yes", "Yes", "No", "Yes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::FakeHost host;
    host.console.SetColor(4, 2);
    host.console.MoveTo(3, 3, 1);
    DrawMainScreen(host.console, c.settings, c.path);
    const CellBuffer expected = Expected(c.at, c.path, c.values);
    EXPECT_TRUE(host.cells == expected) << Differences(host.cells, expected);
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
  EXPECT_EQ(host.Text(6, 24, 56), Times(' ', 56));
}

TEST(MainScreen, DrawingTwiceGivesTheSamePicture) {
  testing::FakeHost host;
  const config::Settings settings{"Yes", "A.TXT", "Yes", "No", "No", "No", "No"};
  DrawMainScreen(host.console, settings, "C:\\ZIPS");
  const CellBuffer first = host.cells;
  host.console.MoveTo(10, 55);
  host.console.Write(" 12 ");
  host.console.MoveTo(22, 11);
  host.console.Write("Processing...");
  DrawMainScreen(host.console, settings, "C:\\ZIPS");
  EXPECT_TRUE(host.cells == first) << Differences(host.cells, first);
}

}  // namespace
}  // namespace ruk::mainscreen

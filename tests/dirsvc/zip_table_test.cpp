/*
 * Tests the two calls that build and show a table of archive names. CollectZipFiles turns a
 * directory path into a search pattern in place and fills a ZipTable and a count; ListZipFiles
 * then draws that pattern, table and count on the screen. Real files come from a TempTree standing
 * for drive C, while a FakeHost supplies the console, the scripted keys and the screen cells to
 * compare. When nothing matches, collecting ends the program by throwing ProgramEnd, which
 * RunNoneFound turns into a plain result. The call changes its path argument, so a test that
 * collects twice sets the path anew in between.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cells/cell_buffer.h"
#include "dirsvc/dos_services.h"
#include "dirsvc/zip_table.h"
#include "errors/errors.h"
#include "errors/traps.h"
#include "host/dos_view.h"
#include "host/file_ops.h"
#include "tests/support/fake_host.h"
#include "tests/support/golden.h"
#include "tests/support/temp_tree.h"

namespace ruk::dirsvc {
namespace {

using cells::MakeAttribute;
using testing::ErrorRecorder;
using testing::FakeHost;
using testing::TempTree;

// Pads a name to the 12 characters of a table row, so A.ZIP gets seven blanks. The name must not
// be longer than 12: the subtraction is unsigned and would wrap to a huge length.
std::string Field(const std::string& name) {
  return name + std::string(12 - name.size(), ' ');
}

TEST(CollectZipFiles, EveryMatchInDirectoryOrderAndThePatternAppended) {
  errors::ErrorState error_state;
  TempTree tree;
  tree.Dir("ZIPS/OLD.ZIP");
  for (const char* name : {"data.zip", "DATA.ZIP", "My Archive 2024.zip", "notes.txt"}) {
    tree.File(std::string("ZIPS/") + name);
  }
  tree.Cd("ZIPS");
  FakeHost host;
  // A different trap is armed first, so finding kErrorTrap afterwards proves that the collection
  // itself armed it.
  errors::Arm(errors::Trap::kMissingSettingsTrap);
  std::string path = CurrentDirectory("");
  ASSERT_EQ(path, "C:\\ZIPS");
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(errors::ArmedTrap(), errors::Trap::kErrorTrap);
  EXPECT_EQ(path, "C:\\ZIPS\\*.ZIP");
  ASSERT_EQ(count, 4);
  EXPECT_EQ(table.rows, (std::vector<std::string>{"DATA.ZIP    ", "data.zip    ", "MY~JIV9U.ZIP",
                                                  "OLD.ZIP     "}));
}

// Only names whose own extension is zip, in any case, each under a name of its own: two
// archives that share their own alias and a file named like it are three rows, each
// standing for its own file.
TEST(CollectZipFiles, EachArchiveOnceAndOnlyRealArchives) {
  errors::ErrorState error_state;
  TempTree tree;
  // The first two names have the same own alias, D1~L9OXL.ZIP. The smaller, d 149199.zip, keeps it
  // and the other moves down to D1~L9OXK.ZIP. The third is a file really called D1~L9OXL.ZIP,
  // which looks like an alias and so gets one of its own, D1~KS1ED.ZIP.
  const std::vector<std::string> archives{"d 149199.zip", "d 175202.zip", "D1~L9OXL.ZIP", "y.ZiP"};
  for (const auto& name : archives) tree.File(name);
  // Near misses: an extension that only begins with zip, one that reads zip only without its
  // blank, zip in the middle of a name, and a name with no extension at all.
  for (const char* name : {"x.zipper", "x.z ip", "notes.zip.txt", "zip"}) tree.File(name);
  FakeHost host;
  std::string path = CurrentDirectory("");
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  ASSERT_EQ(count, 4);
  EXPECT_EQ(table.rows, (std::vector<std::string>{"D1~KS1ED.ZIP", "D1~L9OXK.ZIP", "D1~L9OXL.ZIP",
                                                  "y.ZiP       "}));
  std::vector<std::string> reached;
  for (const auto& row : table.rows) {
    // The padding blanks must go before the lookup, since they belong to the table row and not to
    // the DOS name.
    const auto host_name = host::dosview::LookupName(tree.Root(), RemoveChars(row, " "));
    // A row that leads to no file becomes a visible word in the comparison below instead of
    // stopping the test.
    reached.push_back(host_name.value_or("(none)"));
  }
  // The order follows the rows. The third row reads D1~L9OXL.ZIP yet must lead to d 149199.zip,
  // not to the file whose host name is spelled that way; that file is reached through the first
  // row.
  EXPECT_EQ(reached,
            (std::vector<std::string>{"D1~L9OXL.ZIP", "d 175202.zip", "d 149199.zip", "y.ZiP"}));
}

// The root path already ends in a backslash, so the pattern becomes C:\*.ZIP without a second one.
// The table is not cleared between collections: the count, not the number of rows, tells which
// rows are valid.
TEST(CollectZipFiles, RootPatternAndFewerMatchesKeepTheOldRows) {
  errors::ErrorState error_state;
  TempTree tree;
  tree.File("A.ZIP");
  tree.File("B.ZIP");
  FakeHost host;
  std::string path = CurrentDirectory("");
  ASSERT_EQ(path, "C:\\");
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(path, "C:\\*.ZIP");
  EXPECT_EQ(count, 2);
  std::filesystem::remove(tree.Path("A.ZIP"));
  // The first call left the pattern in path, so the plain directory has to be fetched again.
  path = CurrentDirectory("");
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(count, 1);
  // The first collection gave A, B. With A.ZIP gone the second writes B.ZIP over row 1 and leaves
  // row 2 as it was, so both rows now read the same.
  EXPECT_EQ(table.Row(1), "B.ZIP       ");
  EXPECT_EQ(table.Row(2), "B.ZIP       ");  // left from the first collection
}

// The directory is enough to make the count 1, so the none-found exit is not taken and no
// ProgramEnd is thrown.
TEST(CollectZipFiles, OnlyASubdirectoryNamedLikeAnArchive) {
  errors::ErrorState error_state;
  TempTree tree;
  tree.Dir("OLD.ZIP");
  FakeHost host;
  std::string path = "C:\\";
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table.Row(1), "OLD.ZIP     ");
}

TEST(CollectZipFiles, StopsAt32767) {
  errors::ErrorState error_state;
  TempTree tree;
  // One file more than a 16-bit signed count can hold. The longest name, Z32767.ZIP, still fits
  // 8.3, so no aliases come into play.
  for (int i = 0; i < 32768; ++i) tree.File("Z" + std::to_string(i) + ".ZIP");
  FakeHost host;
  std::string path = "C:\\";
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(count, 32767);
  EXPECT_EQ(table.rows.size(), 32767u);
  EXPECT_TRUE(table.left_out);
  EXPECT_EQ(LeftOutNotice(table), "Only the first 32767 archives are taken");
}

// A full table says so only when archives were really left out.
TEST(CollectZipFiles, TellsWhenArchivesWereLeftOut) {
  TempTree tree;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) tree.File(name);
  FakeHost host;
  ZipTable table;
  // The capacity equals the number of archives: the first collection fills the table exactly and
  // must clear the stale flag. Only the fourth archive, added below, makes it true again.
  table.capacity = 3;
  table.left_out = true;  // from an earlier collection
  std::int16_t count = 0;
  std::string path = "C:\\";
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(table.left_out);
  tree.File("D.ZIP");
  path = "C:\\";
  CollectZipFiles(host.console, path, table, count, {});
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(table.left_out);
  EXPECT_EQ(LeftOutNotice(table), "Only the first 3 archives are taken");
}

// What a none-found run left behind. A status still at -1 means that ProgramEnd was never thrown.
struct NoneFoundResult {
  int status = -1;
  std::vector<int> errors;
};

// Runs a collection that is expected to match nothing and catches the ProgramEnd it throws, so
// that callers can check the exit status and the error numbers reported on the way. The default
// marker is an empty one, standing for a run that made no marker file.
NoneFoundResult RunNoneFound(FakeHost& host, std::string path,
                             const host::fileops::MarkerFile& marker = {}) {
  errors::ErrorState error_state;
  NoneFoundResult result;
  ErrorRecorder recorder;
  // The none-found screen waits for a key, and this one answers it.
  host.keys.Script({"x"});
  ZipTable table;
  // A count left over from earlier must not pass for found archives.
  std::int16_t count = 7;
  try {
    CollectZipFiles(host.console, path, table, count, marker);
  } catch (const errors::ProgramEnd& end) {
    result.status = end.status;
  }
  result.errors = recorder.Numbers();
  return result;
}

// Follows the whole exit: the count of 0, the message, the prompt, the key taken and the marker
// deleted, with the other file in the directory left alone.
TEST(CollectZipFiles, NoneFoundScreenDeletesTheMarkerAndEnds) {
  TempTree tree;
  tree.Dir("EMPTY");
  tree.File("EMPTY/readme.txt");
  tree.Cd("EMPTY");
  host::fileops::MarkerFile marker;
  ASSERT_TRUE(host::fileops::CreateMarker("RUK.PRO", marker).ok());
  FakeHost host;
  const NoneFoundResult result = RunNoneFound(host, CurrentDirectory(""), marker);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_FALSE(tree.Exists("EMPTY/RUK.PRO"));
  EXPECT_TRUE(tree.Exists("EMPTY/readme.txt"));
  EXPECT_EQ(host.Text(10, 55, 2), "0 ");
  EXPECT_EQ(host.Attribute(10, 55), MakeAttribute(12, 1));
  const std::string message = " No ZIP files in current directory! ";
  EXPECT_EQ(host.Text(22, 11, 36), message);
  // The message is 36 characters wide, blanks at both ends included, so it covers columns 11 to
  // 46.
  for (int c = 11; c < 47; ++c) EXPECT_EQ(host.Attribute(22, c), MakeAttribute(12, 0));
  EXPECT_EQ(host.Text(20, 63, 15), "\xAF Hit Any Key \xAE");
  EXPECT_EQ(host.Attribute(20, 63), MakeAttribute(31, 1));
  // The prompt fills columns 63 to 77. The two arrow characters at its ends have another colour
  // than the 13 characters between them.
  for (int c = 64; c < 77; ++c) EXPECT_EQ(host.Attribute(20, c), MakeAttribute(12, 1));
  EXPECT_EQ(host.Attribute(20, 77), MakeAttribute(31, 1));
  EXPECT_EQ(host.display.bells.size(), 2u);
  EXPECT_EQ(host.keys.Pending(), 0u);  // the key was taken
  EXPECT_FALSE(host.console.CursorVisible());
  EXPECT_EQ(host.console.Row(), 24);  // four line ends after the prompt on row 20
  EXPECT_EQ(host.console.Column(), 1);
}

// The user's own file answering to the marker's name, or one put in place of the marker,
// is not the marker: the none-found exit reports 53 and deletes nothing.
TEST(CollectZipFiles, NoneFoundNeverDeletesAFileItDidNotMake) {
  for (const char* name : {"ruk.pro", "RUK.PRO"}) {
    SCOPED_TRACE(name);
    TempTree tree;
    host::fileops::MarkerFile marker;
    // A real marker is made first, so that the record passed on describes a file that did exist.
    // Then that file is replaced by one of the same name, or of the same name in lower case.
    ASSERT_TRUE(host::fileops::CreateMarker("RUK.PRO", marker).ok());
    std::filesystem::remove(tree.Path("RUK.PRO"));
    tree.File(name);
    FakeHost host;
    const NoneFoundResult result = RunNoneFound(host, "C:\\", marker);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, (std::vector<int>{53}));
    EXPECT_TRUE(tree.Exists(name));
  }
}

// With no marker to delete the exit still reports error 53, and that error does not keep the
// program from ending with status 0.
TEST(CollectZipFiles, NoneFoundWithoutMarkerReportsAndStillEnds) {
  TempTree tree;
  FakeHost host;
  const NoneFoundResult result = RunNoneFound(host, "C:\\");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, (std::vector<int>{53}));
}

// An empty path must not be read as the root. ROOT.ZIP would then be found and the status would
// stay -1, and RUK.PRO in the root is there to show that it is not deleted either.
TEST(CollectZipFiles, DeletedCurrentDirectoryIsNeverTheRoot) {
  TempTree tree;
  tree.File("ROOT.ZIP");
  tree.File("RUK.PRO");
  tree.Dir("GONE");
  tree.Cd("GONE");
  std::filesystem::remove(tree.Path("GONE"));
  FakeHost host;
  const std::string path = CurrentDirectory("");
  ASSERT_EQ(path, "");
  const NoneFoundResult result = RunNoneFound(host, path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, (std::vector<int>{53}));
  EXPECT_TRUE(tree.Exists("RUK.PRO"));
}

// The whole screen expected of a listing, cell by cell.
class ExpectedScreen {
 public:
  // Starts as a blank screen in the default colour, so a cell that no Put has touched must be
  // blank on the host too.
  ExpectedScreen()
      : chars_(cells::kRows, std::string(cells::kColumns, ' ')),
        attributes_(cells::kRows,
                    std::vector<std::uint8_t>(cells::kColumns, MakeAttribute(15, 0))) {}
  // Takes rows and columns counted from 1, as the console does, and stores them from 0. Text is
  // not wrapped and the range is not checked, so it must fit in the row.
  void Put(int row, int column, const std::string& text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto r = static_cast<std::size_t>(row - 1);
      const auto c = static_cast<std::size_t>(column - 1) + i;
      chars_[r][c] = text[i];
      attributes_[r][c] = attribute;
    }
  }
  // Stops at the first cell that differs and names its row and column. The assertion leaves only
  // this method; the calling test goes on.
  void Check(const FakeHost& host) const {
    for (int r = 1; r <= cells::kRows; ++r) {
      for (int c = 1; c <= cells::kColumns; ++c) {
        const auto& cell = host.cells.Get(r, c);
        const auto ri = static_cast<std::size_t>(r - 1);
        const auto ci = static_cast<std::size_t>(c - 1);
        ASSERT_EQ(static_cast<char>(cell.character), chars_[ri][ci]) << "row " << r << " col " << c;
        ASSERT_EQ(cell.attribute, attributes_[ri][ci]) << "row " << r << " col " << c;
      }
    }
  }

 private:
  std::vector<std::string> chars_;
  std::vector<std::vector<std::uint8_t>> attributes_;
};

// Rows 1-4 of a listing for a directory path.
void PutHead(ExpectedScreen& screen, const std::string& directory) {
  screen.Put(2, 1, "  Current Directory: ", MakeAttribute(15, 0));
  // The label is 21 characters long, so the shading starts at column 22, and its six characters
  // put the directory at column 28.
  screen.Put(2, 22, " \xB0\xB1\xB2\xDB ", MakeAttribute(9, 1));
  screen.Put(2, 28, directory, MakeAttribute(12, 1));
  // The closing shading moves with the length of the directory: for C:\ZIPS, seven characters, it
  // starts at column 35.
  screen.Put(2, 28 + static_cast<int>(directory.size()), " \xDB\xB2\xB1\xB0 ", MakeAttribute(9, 1));
  screen.Put(4, 1, "\xC0" + std::string(77, '\xC4') + "\xD9", MakeAttribute(8, 0));
}

// Draws the closing frame and, two rows below it, the key prompt. The prompt's pieces join without
// a gap: 31 characters, then 13 from column 32, then the last two from column 45.
void PutTail(ExpectedScreen& screen, int frame_row) {
  screen.Put(frame_row, 1, "\xDA" + std::string(77, '\xC4') + "\xBF", MakeAttribute(8, 0));
  const int prompt = frame_row + 2;
  screen.Put(prompt, 1, std::string(29, ' ') + "\xAF ", MakeAttribute(31, 0));
  screen.Put(prompt, 32, " Hit Any Key ", MakeAttribute(12, 0));
  screen.Put(prompt, 45, " \xAE", MakeAttribute(31, 0));
}

TEST(ListZipFiles, FiveSixAndTenNamesCellByCell) {
  struct Case {
    int count;
    int frame_row;  // the closing frame follows the last line of names
  };
  // Five names fill a line, starting at row 5. Five names need one line and ten need exactly two,
  // so a full last line must not add an empty one before the frame.
  for (const Case c : {Case{5, 6}, Case{6, 7}, Case{10, 7}}) {
    SCOPED_TRACE(c.count);
    ZipTable table;
    for (int i = 1; i <= c.count; ++i) {
      // Odd rows hold short names and even rows full 12-character ones, so both padding and full
      // width are drawn. The modulo keeps the tenth name at 12 characters, ABCDEFGH.ZI0.
      table.rows.push_back(
          Field(i % 2 ? "N" + std::to_string(i) + ".ZIP" : "ABCDEFGH.ZI" + std::to_string(i % 10)));
    }
    table.rows.push_back(Field("STALE.ZIP"));  // above the count: never shown
    FakeHost host;
    host.keys.Script({"q"});
    ListZipFiles(host.console, "C:\\ZIPS\\*.ZIP", table, static_cast<std::int16_t>(c.count));
    ExpectedScreen screen;
    PutHead(screen, "C:\\ZIPS");
    for (int i = 0; i < c.count; ++i) {
      // Each name takes 14 columns: a leading blank, 12 characters and a gap. The seventh name, i
      // = 6, lands on row 6, column 15.
      screen.Put(5 + i / 5, 1 + 14 * (i % 5), " " + table.rows[static_cast<std::size_t>(i)],
                 MakeAttribute(15, 0));
    }
    PutTail(screen, c.frame_row);
    screen.Check(host);
    EXPECT_TRUE(testing::MatchesGolden(host.cells, "listing_" + std::to_string(c.count)));
    EXPECT_EQ(host.keys.Pending(), 0u);
    EXPECT_FALSE(host.console.CursorVisible());
    EXPECT_EQ(host.console.Row(), c.frame_row + 3);
  }
}

TEST(ListZipFiles, AFullTableSaysSoAfterTheNames) {
  ZipTable table;
  table.capacity = 3;
  table.left_out = true;
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) table.rows.push_back(Field(name));
  FakeHost host;
  host.keys.Script({"q"});
  ListZipFiles(host.console, "C:\\ZIPS\\*.ZIP", table, 3);
  ExpectedScreen screen;
  PutHead(screen, "C:\\ZIPS");
  for (int i = 0; i < 3; ++i) {
    screen.Put(5, 1 + 14 * i, " " + table.rows[static_cast<std::size_t>(i)], MakeAttribute(15, 0));
  }
  // The notice takes a row of its own below the names, which pushes the frame from row 6 to row 7.
  screen.Put(6, 1, " Only the first 3 archives are taken", MakeAttribute(12, 0));
  PutTail(screen, 7);
  screen.Check(host);
}

// Passes on the pattern exactly as the collection left it. Taking \*.ZIP off C:\*.ZIP leaves C:
// without a backslash.
TEST(ListZipFiles, RootDirectoryShownAsDriveAndColon) {
  errors::ErrorState error_state;
  TempTree tree;
  tree.File("A.ZIP");
  FakeHost host;
  std::string path = CurrentDirectory("");
  ZipTable table;
  std::int16_t count = 0;
  CollectZipFiles(host.console, path, table, count, {});
  host.keys.Script({"q"});
  ListZipFiles(host.console, path, table, count);
  ExpectedScreen screen;
  PutHead(screen, "C:");
  screen.Put(5, 1, " A.ZIP       ", MakeAttribute(15, 0));
  PutTail(screen, 6);
  screen.Check(host);
}

TEST(ListZipFiles, LongDirectoryMovesToTheNextRow) {
  FakeHost host;
  ZipTable table{{Field("A.ZIP")}};
  host.keys.Script({"q"});
  // From column 28 these 54 characters would end at column 81, one past the screen's edge. The
  // directory then starts at column 1 of row 3, and the frame and the names each move down by one
  // row.
  const std::string directory = "C:\\" + std::string(51, 'D');  // 54 characters: no fit
  ListZipFiles(host.console, directory + "\\*.ZIP", table, 1);
  EXPECT_EQ(host.Row(2), "  Current Directory:  \xB0\xB1\xB2\xDB");
  EXPECT_EQ(host.Text(3, 1, 54), directory);
  EXPECT_EQ(host.Text(5, 1, 1), "\xC0");
  EXPECT_EQ(host.Text(6, 1, 13), " A.ZIP       ");
}

}  // namespace
}  // namespace ruk::dirsvc

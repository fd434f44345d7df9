/*
 * Runs RUK in tmux windows and checks its start, menu, shell, endings and error screens, with no
 * scan or archive pass in play. A test prepares a directory, starts RUK and waits for a text at a
 * fixed row and column before each key, since a key sent too early may go to another screen. The
 * file RUK.PRO is followed throughout: it appears at the start, moves with RUK to another
 * directory and is gone after a normal end. Terminal modes taken before and after are compared
 * wherever RUK ends early or abnormally. The shell tests build on the menu fixture, and the signal
 * tests on the shell tests.
 */
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cells/cell_buffer.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/deep_chain.h"
#include "tests/support/eventually.h"

namespace ruk::e2e {
namespace {

using cells::MakeAttribute;

// Settings that keep every pass quiet: no comment, no scan, no sound.
const std::vector<std::string> kQuietSettings = {"No", "", "No", "", "", "", "No"};

// Holds one terminal session for each test and the menu screen it started from, kept so that later
// screens can be compared with it.
class RukFlows : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running on a machine without tmux.
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  // A directory with settings and three archives, RUK started in it and at its menu.
  void StartAtTheMenu() {
    // The settings come before the start; without them RUK would show its missing-settings screen
    // and not the menu.
    session.WriteSettings(kQuietSettings);
    for (const char* name : {"ONE.ZIP", "TWO.ZIP", "three.zip"}) session.WriteEmptyZip(name);
    session.StartRuk();
    menu = session.WaitForText(22, 11, "Awaiting Command");
    // A fatal failure here leaves this helper and not the test, which then goes on with the
    // failure recorded. RUK's standard error is added to the message because a refused start is
    // told there.
    ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  }

  // Keys that come during a report's short delay are discarded, and nothing on the screen
  // tells when it is over: a key pressed until one ends the program; its exit status.
  std::optional<int> TypeUntilTheEnd() {
    // Stays empty when the program outlives all the attempts; comparing it with 0 then fails.
    std::optional<int> status;
    testing::Eventually(
        [&] {
          // Each round is one key and up to 250 ms of waiting for the exit, so the limit of 20
          // seconds allows about 80 keys. The wait sets the pace, hence no pause between rounds.
          session.Type("x");
          status = session.WaitForExit("main", std::chrono::milliseconds(250));
          return status.has_value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(0));
    return status;
  }

  TmuxSession session;
  Screen menu;
};

TEST_F(RukFlows, StartShowsTheMainScreenWithTheCount) {
  StartAtTheMenu();
  // All three archives are counted, the lower case three.zip included.
  EXPECT_EQ(menu.Text(10, 55, 3), " 3 ");
  // The digit stands in column 56, behind the blank in column 55.
  EXPECT_EQ(menu.Attribute(10, 56), MakeAttribute(12, 1));
  EXPECT_EQ(menu.Attribute(22, 11), MakeAttribute(14, 1));
  EXPECT_EQ(menu.Text(2, 8, 24), "  RUK - Kestrana  v2.0  ");
  // Waiting for a key behind "Select: ".
  EXPECT_EQ(menu.cursor_row, 20);
  EXPECT_EQ(menu.cursor_column, 63);
  EXPECT_TRUE(menu.cursor_visible);
  // The marker is there while the menu still waits, before any pass has begun.
  EXPECT_TRUE(session.Exists("RUK.PRO")) << "the marker is created at start";
}

// A directory whose host path is longer than PATH_MAX works as any other.
TEST_F(RukFlows, ADirectoryDeeperThanAHostPathCanBeWritten) {
  // Builds nested directories until the path is too long for one system call. The helper then
  // reaches the files itself, as an ordinary open on the full path would fail.
  const testing::DeepChain chain(session.MakeDirectory("deep").string());
  // Written through the chain, not with WriteSettings, which serves the session's own directory.
  chain.File("RUK.CFG", TmuxSession::SettingsBytes(kQuietSettings));
  for (const char* name : {"ONE.ZIP", "two.zip"}) chain.File(name, TmuxSession::EmptyZipBytes());
  session.StartRuk("main", chain.Path());
  menu = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  // The arrow takes columns 52 and 53 and the digit column 56, its place for a short path too.
  EXPECT_EQ(menu.Text(10, 52, 6), "=>  2 ");
  EXPECT_TRUE(chain.Exists("RUK.PRO"));
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  session.Type("x");
  // The marker's removal can be judged once the program has ended.
  ASSERT_EQ(session.WaitForExit(), 0) << session.Stderr();
  EXPECT_FALSE(chain.Exists("RUK.PRO")) << "the marker is deleted at the end";
  // The long path must not bring out a warning either.
  EXPECT_EQ(session.Stderr(), "");
}

TEST_F(RukFlows, KeysOtherThanTheMenuKeysAreIgnored) {
  StartAtTheMenu();
  session.Type("a");
  // Keys that send control bytes or escape sequences. A sequence read byte by byte could be taken
  // for several keys, so they are tried beside plain characters.
  for (const char* key : {"Enter", "Escape", "F1", "Up", "BSpace"}) session.PressKey(key);
  // The digits just outside the range 1 to 5.
  session.Type("06");
  // Key 5 after them proves they were taken; none of them left a mark.
  session.Type("5");
  const Screen summary = session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  ASSERT_EQ(summary.Text(22, 10, 31), " Aborted - Files NOT processed!") << summary.Picture();
  // The pressed key is echoed in column 63. The 15 blanks behind it show that no ignored key was
  // echoed there before.
  EXPECT_EQ(summary.Text(20, 63, 16), "5" + std::string(15, ' '));
  for (int row = 1; row <= 21; ++row) {
    // Row 20 holds the echoed 5, and the summary changes the rows from 22 on; everything else has
    // to be as the menu drew it.
    if (row == 20) continue;
    EXPECT_EQ(summary.Row(row), menu.Row(row)) << "row " << row;
  }
}

TEST_F(RukFlows, KeyFiveEndsWithTheSummary) {
  StartAtTheMenu();
  session.Type("5");
  Screen summary = session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  // The prompt starts in column 41 + 13 = 54, and its text two blanks later in column 57. The
  // attributes checked below are taken at those two places.
  ASSERT_EQ(summary.Text(22, 41, 30), std::string(13, ' ') + "\xAF  Hit Any Key  \xAE")
      << summary.Picture();
  EXPECT_EQ(summary.Attribute(22, 10), MakeAttribute(14, 1));
  EXPECT_EQ(summary.Attribute(22, 54), MakeAttribute(31, 1));
  EXPECT_EQ(summary.Attribute(22, 57), MakeAttribute(12, 1));
  EXPECT_TRUE(session.Exists("RUK.PRO"));
  session.Type("x");
  // Fatal, because the marker, the last screen and the terminal modes can be judged after the end
  // only.
  ASSERT_EQ(session.WaitForExit(), 0) << session.Stderr();
  EXPECT_FALSE(session.Exists("RUK.PRO")) << "the marker is deleted at the end";
  // The last screen stays: the four line ends scrolled it up by three rows.
  const Screen last = session.Capture();
  // The summary stood on row 22 and is now on row 22 - 3 = 19.
  EXPECT_EQ(last.Text(19, 10, 31), " Aborted - Files NOT processed!") << last.Picture();
  EXPECT_EQ(last.cursor_row, 24);
  EXPECT_EQ(last.cursor_column, 1);
  EXPECT_TRUE(last.cursor_visible);
  EXPECT_EQ(session.Stderr(), "");
  // An exact comparison of the modes: whatever RUK switched for reading single keys has to be
  // switched back.
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

TEST_F(RukFlows, MarkerDeletedBehindItsBackShowsTheErrorBox) {
  StartAtTheMenu();
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  // Removed while the summary waits for its key, so the deletion RUK does next finds no file.
  std::filesystem::remove(session.WorkDirectory() / "RUK.PRO");
  session.Type("x");
  const Screen box = session.WaitForText(22, 53, "     File not found!");
  // The box's title; the text awaited before it is the message one row below.
  ASSERT_EQ(box.Text(21, 54, 22), "* * * * ERROR! * * * *") << box.Picture();
  EXPECT_EQ(box.Attribute(21, 54), MakeAttribute(31, 4));
  EXPECT_EQ(box.Attribute(22, 58), MakeAttribute(15, 4));
  // The top edge: a full block, 25 upper half blocks and a full block, 27 cells in all, as code
  // page 437 bytes.
  EXPECT_EQ(box.Text(20, 52, 27), "\xDB" + std::string(25, '\xDF') + "\xDB");
  EXPECT_EQ(box.Attribute(20, 52), MakeAttribute(12, 4));
  // An empty result means the program is still running after 300 ms.
  EXPECT_FALSE(session.WaitForExit("main", std::chrono::milliseconds(300)))
      << "the box waits for a key";
  session.Type("x");
  // A failed deletion is shown to the user, but the program still ends with status 0.
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  const Screen last = session.Capture();
  // The message moved from row 22 to row 20 as the end scrolled the screen, and it stays readable.
  EXPECT_EQ(last.Text(20, 53, 20), "     File not found!") << last.Picture();
}

TEST_F(RukFlows, SecondInstanceInTheSameDirectoryIsRefused) {
  StartAtTheMenu();
  session.StartRuk("second");
  // The refused instance ends by itself without a key, with a status that differs from a normal
  // end.
  ASSERT_EQ(session.WaitForExit("second"), 1);
  EXPECT_EQ(session.Stderr("second"), "ruk: another RUK is already working in this directory\n");
  const Screen untouched = session.Capture("second");
  // The refusal comes before anything is drawn, so all 25 rows are still empty.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(untouched.Row(row), "") << "row " << row;
  // The refused instance also leaves its own terminal's modes as they were.
  EXPECT_EQ(session.TerminalModesAfter("second"), session.TerminalModesBefore("second"));
  EXPECT_TRUE(session.Exists("RUK.PRO")) << "the first instance's marker is left alone";
  // The first one goes on as before.
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  session.Type("x");
  // Its normal end shows that the second start did not disturb the first instance.
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(RukFlows, DirectoryWithoutArchivesEndsAtOnce) {
  session.WriteSettings(kQuietSettings);
  session.StartRuk();
  const Screen none = session.WaitForText(22, 11, " No ZIP files in current directory! ");
  ASSERT_EQ(none.Text(22, 11, 36), " No ZIP files in current directory! ") << none.Picture();
  // The zero stands in column 55, where a positive count has its blank.
  EXPECT_EQ(none.Text(10, 55, 1), "0");
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  // The marker made at the start is deleted on this short way out too.
  EXPECT_FALSE(session.Exists("RUK.PRO"));
}

// The first row of the screen that holds `text`; 0 when none does.
int RowShowing(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// For waits that need a yes or no and not the row.
bool Shows(const Screen& screen, const std::string& text) {
  return RowShowing(screen, text) != 0;
}

// Compared with a whole row, so the four leading blanks count; they put the first asterisk in
// column 5, where its attribute is checked.
const std::string kMissingSettings =
    "    * * *  Unable to locate RUK.CFG configuration file  * * *";

// Started without a settings file: the missing-settings screen, waiting for its key.
Screen WaitForMissingSettings(TmuxSession& session) {
  // Row 2 from column 1. The caller still has to assert the text, since what comes back is
  // whatever the screen showed last.
  return session.WaitForText(2, 1, kMissingSettings);
}

// The dialog's answers: [1] No, [2] No, [3] Yes, confirmed, saved.
void AnswerTheDialogAndSave(TmuxSession& session) {
  // One key for each question and no Enter: n, n and y answer, the fourth key confirms and the
  // fifth saves. A last n in place of y leaves the file unwritten.
  session.Type("nnyyy");
}

TEST_F(RukFlows, StartWithoutSettingsConfiguresThemAndGoesOnToTheMenu) {
  // With one archive there is a menu to come to once the settings are saved.
  session.WriteEmptyZip("ONE.ZIP");
  session.StartRuk();
  const Screen missing = WaitForMissingSettings(session);
  ASSERT_EQ(missing.Row(2), kMissingSettings) << missing.Picture() << session.Stderr();
  EXPECT_EQ(missing.Attribute(2, 5), MakeAttribute(12, 0));
  // Thirteen blanks put "Please" in column 14, the column the attribute check below looks at.
  EXPECT_EQ(missing.Row(4), "             Please configure RUK before proceeding");
  EXPECT_EQ(missing.Attribute(4, 14), MakeAttribute(15, 0));
  EXPECT_EQ(missing.Text(7, 25, 15), "\xAF Hit Any Key \xAE");
  EXPECT_TRUE(session.Exists("RUK.PRO")) << "the marker comes before the settings";
  session.Type("x");
  // Sent in one go; the dialog takes the keys as it comes to each question.
  AnswerTheDialogAndSave(session);
  const Screen saved = session.WaitFor(
      [](const Screen& screen) { return Shows(screen, "* Configuration file saved *"); });
  ASSERT_TRUE(Shows(saved, "* Configuration file saved *")) << saved.Picture();
  // The saved notice waits for a key before RUK goes on.
  session.Type("x");
  // The repeated read finds the saved file; the first turn follows.
  const Screen first_turn = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(first_turn.Text(22, 11, 16), "Awaiting Command") << first_turn.Picture();
  EXPECT_EQ(first_turn.Text(10, 55, 3), " 1 ");
  std::ifstream file(session.WorkDirectory() / "RUK.CFG", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Seven quoted fields and a DOS line end. The three answers are the first, third and seventh
  // field, No, No and Yes; the fields not asked for stay empty.
  EXPECT_EQ(line, "\"No\",\"\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n");
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
}

TEST_F(RukFlows, FailedSaveWhileTheTrapRunsEndsWithTheFailureReport) {
  // A directory where the settings file should be: it cannot be read, nor saved over.
  std::filesystem::create_directory(session.WorkDirectory() / "RUK.CFG");
  // With an archive present, the missing settings are the one thing that keeps RUK from its menu.
  session.WriteEmptyZip("ONE.ZIP");
  session.StartRuk();
  const Screen missing = WaitForMissingSettings(session);
  // A settings file that is there but cannot be read is treated like one that is missing.
  ASSERT_EQ(missing.Row(2), kMissingSettings) << missing.Picture() << session.Stderr();
  session.Type("x");
  AnswerTheDialogAndSave(session);
  const std::string closing = "Hit any key to return to system";
  const Screen report =
      session.WaitFor([&](const Screen& screen) { return Shows(screen, closing); });
  // The report has no fixed row, so it is searched for, and the lines after it are checked
  // relative to this row.
  const int row = RowShowing(report, "Path/File access error while saving the settings to RUK.CFG");
  ASSERT_NE(row, 0) << report.Picture();
  EXPECT_EQ(report.Text(row, 1, 22), "Path/File access error");
  EXPECT_EQ(report.Text(row + 2, 1, 31), closing) << report.Picture();
  EXPECT_EQ(report.cursor_row, row + 2);
  // The closing line has 31 characters, so the cursor waits in column 32.
  EXPECT_EQ(report.cursor_column, 32);
  EXPECT_FALSE(session.WaitForExit("main", std::chrono::milliseconds(300)))
      << "the report waits for a key";
  const std::optional<int> status = TypeUntilTheEnd();
  EXPECT_EQ(status, 0) << session.Stderr();
  // The marker is deleted by the summary, so its presence shows that this ending went past it.
  EXPECT_TRUE(session.Exists("RUK.PRO")) << "the summary did not run";
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

// Adds what the tests of key 4 need: further directories to move to, and the way into the shell
// and back.
class ShellFlows : public RukFlows {
 protected:
  // A directory beside the work directory with settings and `archives` empty archives.
  std::filesystem::path Directory(const std::string& name, int archives) {
    // Made outside the work directory, so moving there is a real change of directory with its own
    // archives and marker.
    const auto directory = session.MakeDirectory(name);
    // The quiet settings as the file holds them, written directly because the session's own helper
    // writes to the work directory.
    std::ofstream(directory / "RUK.CFG", std::ios::binary)
        << "\"No\",\"\",\"No\",\"\",\"\",\"\",\"No\"\r\n";
    for (int i = 0; i < archives; ++i) {
      // An empty archive: the four bytes of the end record's signature and 18 zero bytes, 22 in
      // all. The length is given so that the bytes do not depend on how a C string ends.
      std::ofstream(directory / ("A" + std::to_string(i) + ".ZIP"), std::ios::binary)
          << std::string("PK\x05\x06", 4) << std::string(18, '\0');
    }
    return directory;
  }

  // Key 4, then in the shell: cd `directory`, EXIT.
  void ShellTo(const std::filesystem::path& directory) {
    // The steps wait for the banner and then the prompt, since keys typed before the shell reads
    // could get lost or end up with RUK.
    session.Type("4");
    const Screen banner = session.WaitForText(3, 1, "* Type 'EXIT' to return to RUK *");
    ASSERT_EQ(banner.Row(3), "* Type 'EXIT' to return to RUK *") << banner.Picture();
    // The shell's prompt on row 5 ("#" for root, "$" otherwise) says it reads the keys.
    const Screen prompt = session.WaitFor(
        [](const Screen& screen) { return screen.Row(5) == "#" || screen.Row(5) == "$"; });
    ASSERT_TRUE(prompt.Row(5) == "#" || prompt.Row(5) == "$") << prompt.Picture();
    // The path is typed as it is, without quotes, so the directory's name must hold no blanks or
    // other characters special to a shell.
    session.Type("cd " + directory.string());
    session.PressKey("Enter");
    // In capitals, as the banner asks for it.
    session.Type("EXIT");
    session.PressKey("Enter");
  }

  // The usual way out for any window: key 5, the summary, one key, status 0. The summary is
  // awaited first, so that the x answers it and nothing else.
  void EndWithKeyFive(const std::string& window) {
    session.Type("5", window);
    session.WaitForText(22, 10, " Aborted - Files NOT processed!", window);
    session.Type("x", window);
    EXPECT_EQ(session.WaitForExit(window), 0) << window;
  }
};

TEST_F(ShellFlows, ShellEndingInAnotherDirectoryMovesRukAndItsLockThere) {
  StartAtTheMenu();
  // One archive here against three in the work directory, so the count alone tells which directory
  // the menu shows.
  const auto other = Directory("other", 1);
  ShellTo(other);
  // Both conditions have to hold on the same screen: the new directory's name is drawn and the
  // menu is ready for a key. The blank after the name makes sure that the path ends with it.
  const Screen moved = session.WaitFor([](const Screen& screen) {
    return screen.Row(6).find("\\other ") != std::string::npos &&
           screen.Text(22, 11, 16) == "Awaiting Command";
  });
  ASSERT_NE(moved.Row(6).find("\\other "), std::string::npos) << moved.Picture();
  EXPECT_EQ(moved.Text(10, 55, 3), " 1 ");
  EXPECT_TRUE(std::filesystem::exists(other / "RUK.PRO")) << "the marker moves with RUK";
  EXPECT_FALSE(session.Exists("RUK.PRO")) << "the old one is deleted";
  // The old directory is free for another RUK, the new one is not.
  session.StartRuk("old", session.WorkDirectory());
  // This start succeeds only when the move gave up the old directory's lock.
  const Screen old_menu = session.WaitForText(22, 11, "Awaiting Command", "old");
  EXPECT_EQ(old_menu.Text(22, 11, 16), "Awaiting Command") << old_menu.Picture();
  session.StartRuk("new", other);
  // Refused, because the moved RUK now holds the lock here.
  EXPECT_EQ(session.WaitForExit("new"), 1);
  EXPECT_EQ(session.Stderr("new"), "ruk: another RUK is already working in this directory\n");
  EndWithKeyFive("old");
}

// The shell ends in a directory whose host path is longer than PATH_MAX: RUK moves there.
TEST_F(ShellFlows, ShellEndingInADirectoryDeeperThanAHostPathMovesRukThere) {
  StartAtTheMenu();
  // Built inside the work directory, where the shell starts, so the way down needs no path.
  const testing::DeepChain chain(session.WorkDirectory().string());
  chain.File("RUK.CFG", TmuxSession::SettingsBytes(kQuietSettings));
  for (const char* name : {"ONE.ZIP", "two.zip"}) chain.File(name, TmuxSession::EmptyZipBytes());
  session.Type("4");
  const Screen prompt = session.WaitFor(
      [](const Screen& screen) { return screen.Row(5) == "#" || screen.Row(5) == "$"; });
  ASSERT_TRUE(prompt.Row(5) == "#" || prompt.Row(5) == "$") << prompt.Picture();
  // Down the chain name by name (cd -P: the plain cd of sh goes by the whole path): one
  // directory a level, none at the bottom.
  session.Type("while cd -P n*;do :;done");
  session.PressKey("Enter");
  session.Type("EXIT");
  session.PressKey("Enter");
  // Waits for either outcome, so a refused move fails at once and is shown in the picture.
  const Screen moved = session.WaitFor([](const Screen& screen) {
    return screen.Text(22, 11, 16) == "Awaiting Command" || Shows(screen, "RUK stays");
  });
  ASSERT_EQ(moved.Text(22, 11, 16), "Awaiting Command") << moved.Picture();
  // Two archives are in the chain and three in the work directory: a 2 means the deep directory
  // was read.
  EXPECT_EQ(moved.Text(10, 52, 6), "=>  2 ") << moved.Picture();
  EXPECT_TRUE(chain.Exists("RUK.PRO")) << "the marker moves with RUK";
  EXPECT_FALSE(session.Exists("RUK.PRO")) << "the old one is deleted";
  EndWithKeyFive("main");
  EXPECT_FALSE(chain.Exists("RUK.PRO")) << "the end deletes the marker made there";
}

TEST_F(ShellFlows, ShellEndingWhereAnotherRukWorksLeavesRukWhereItWas) {
  const auto other = Directory("other", 2);
  // Has to be at its menu before the other RUK tries to come here; only then is it certain to hold
  // the directory.
  session.StartRuk("first", other);
  session.WaitForText(22, 11, "Awaiting Command", "first");
  StartAtTheMenu();
  ShellTo(other);
  const Screen told = session.WaitFor([](const Screen& screen) {
    return Shows(screen, "Another RUK is already working in that directory");
  });
  // The first part of the sentence ended the wait; the full sentence also has to say that RUK
  // stays.
  ASSERT_TRUE(
      Shows(told, "Another RUK is already working in that directory: RUK stays in this one."))
      << told.Picture();
  session.Type("x");
  const Screen back = session.WaitForText(22, 11, "Awaiting Command");
  // The test's own directory is called work; its name in the path and the count of 3 below both
  // show that nothing moved.
  EXPECT_NE(back.Row(6).find("\\work "), std::string::npos) << back.Picture();
  EXPECT_EQ(back.Text(10, 55, 3), " 3 ");
  EndWithKeyFive("main");
  // Ended last, and normally: the attempt to move here did no harm to the RUK that was working.
  EndWithKeyFive("first");
}

// Key 4 into another directory, then key 5: the summary deletes the marker made there,
// and no marker is left anywhere.
TEST_F(ShellFlows, AfterTheMoveTheEndLeavesNoMarkerBehind) {
  StartAtTheMenu();
  const auto other = Directory("other", 2);
  ShellTo(other);
  const Screen moved = session.WaitFor([](const Screen& screen) {
    return screen.Row(6).find("\\other ") != std::string::npos &&
           screen.Text(22, 11, 16) == "Awaiting Command";
  });
  // Fatal, since the marker checks below make sense after a completed move only.
  ASSERT_NE(moved.Row(6).find("\\other "), std::string::npos) << moved.Picture();
  EXPECT_TRUE(std::filesystem::exists(other / "RUK.PRO"));
  EXPECT_FALSE(session.Exists("RUK.PRO"));
  EndWithKeyFive("main");
  // The marker at the new place is deleted, though RUK was started somewhere else.
  EXPECT_FALSE(std::filesystem::exists(other / "RUK.PRO"));
  EXPECT_FALSE(session.Exists("RUK.PRO"));
}

// A directory holding the user's own ruk.pro: RUK makes no marker beside it, stays where it
// was and says why; at the end the user's file is still there and only RUK's is deleted.
TEST_F(ShellFlows, ShellEndingWhereTheMarkerCannotBeMadeLeavesRukWhereItWas) {
  StartAtTheMenu();
  const auto other = Directory("other", 0);
  // The host tells ruk.pro from RUK.PRO, but DOS names ignore case, so this file already has the
  // marker's name.
  std::ofstream(other / "ruk.pro") << "the user's notes";
  ShellTo(other);
  const std::string told = "RUK cannot make its marker file there";
  const Screen screen = session.WaitFor([&](const Screen& shown) { return Shows(shown, told); });
  const int row = RowShowing(screen, told);
  ASSERT_NE(row, 0) << screen.Picture();
  // The sentence is too long for one row and runs on into the next; the two rows are joined with
  // nothing in between.
  EXPECT_EQ(screen.Row(row) + screen.Row(row + 1),
            told + " (ruk.pro already answers to the name RUK.PRO): RUK stays in this one.");
  session.Type("x");
  const Screen back = session.WaitForText(22, 11, "Awaiting Command");
  EXPECT_NE(back.Row(6).find("\\work "), std::string::npos) << back.Picture();
  EXPECT_EQ(back.Text(10, 55, 3), " 3 ");
  // Asks for the capital spelling alone, which is a file of its own on the host.
  EXPECT_FALSE(std::filesystem::exists(other / "RUK.PRO"));
  EndWithKeyFive("main");
  std::ifstream notes(other / "ruk.pro");
  // The empty braces stand for the end iterator. The content is compared, since a file that was
  // opened for writing and kept would still exist.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's notes");
  EXPECT_FALSE(session.Exists("RUK.PRO"));
}

// `ln keep.txt RUK.PRO` before the start: the marker is refused as a read-only one is, and
// keep.txt keeps its content.
TEST_F(RukFlows, AnotherFilesSecondNameIsNeverTakenForTheMarker) {
  session.WriteSettings(kQuietSettings);
  session.WriteEmptyZip("ONE.ZIP");
  // The content matters: the marker is an empty file, so a file with bytes in it cannot be one RUK
  // made.
  session.WriteFile("keep.txt", "precious");
  // A hard link gives one file two names; writing or emptying RUK.PRO would do the same to
  // keep.txt.
  std::filesystem::create_hard_link(session.WorkDirectory() / "keep.txt",
                                    session.WorkDirectory() / "RUK.PRO");
  session.StartRuk();
  const Screen missing = WaitForMissingSettings(session);
  // The settings are in place, and still this screen comes: the marker is made before they are
  // read, and its failure leads here first.
  ASSERT_EQ(missing.Row(2), kMissingSettings) << missing.Picture() << session.Stderr();
  session.Type("x");
  session.Type("nnyyn");  // the dialog answered and confirmed, not saved
  // Answers the screen that follows the dialog. RUK then tries the marker again, and this time the
  // failure ends in the report.
  session.Type("x");
  const std::string place = "Path/File access error while creating the marker file RUK.PRO";
  const Screen report = session.WaitFor([&](const Screen& screen) { return Shows(screen, place); });
  const int row = RowShowing(report, place);
  ASSERT_NE(row, 0) << report.Picture();
  // The reason follows the place of the error and runs on into the next row, so both rows are read
  // as one text.
  EXPECT_EQ(report.Row(row) + report.Row(row + 1),
            place + ": RUK.PRO is not empty, so RUK did not make it");
  const std::optional<int> status = TypeUntilTheEnd();
  EXPECT_EQ(status, 0) << session.Stderr();
  std::ifstream keep(session.WorkDirectory() / "keep.txt");
  // Read through the other name, which shows that the shared content was left alone.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keep), {}), "precious");
  EXPECT_TRUE(session.Exists("RUK.PRO")) << "the user's link is left alone";
}

// A directory of more archives than the table takes says so before the menu waits, and in
// the listing.
TEST_F(RukFlows, AFullArchiveTableIsToldInTheStatusLineAndTheListing) {
  session.WriteSettings(kQuietSettings);
  // From Z0 to Z32767, 32768 files: exactly one more than the table takes.
  for (int i = 0; i < 32768; ++i) {
    // Empty files are enough, since archives are counted by name and none is opened for a pass
    // here.
    std::ofstream(session.WorkDirectory() / ("Z" + std::to_string(i) + ".ZIP"));
  }
  session.StartRuk();
  const std::string notice = "Awaiting Command - Only the first 32767 archives are taken";
  const Screen shown = session.WaitForText(22, 11, notice);
  // "Awaiting Command" has 16 characters, " - " 3 and the notice 39, together 58.
  ASSERT_EQ(shown.Text(22, 11, 58), notice) << shown.Picture();
  EXPECT_EQ(shown.Text(10, 55, 6), " 32767");
  // The notice starts in column 11 + 19 = 30, so this is the colour of its first letter.
  EXPECT_EQ(shown.Attribute(22, 30), MakeAttribute(12, 1));
  session.Type("3");
  // The notice's own row, below the names that scrolled past.
  const std::string listed = " Only the first 32767 archives are taken";
  // Compares the whole row and not a part of it, so the status line with the same words inside
  // cannot be mistaken for the listing's notice.
  const auto row_of_notice = [&](const Screen& screen) {
    for (int row = 1; row <= 25; ++row) {
      if (screen.Row(row) == listed) return row;
    }
    return 0;
  };
  const Screen listing =
      session.WaitFor([&](const Screen& screen) { return row_of_notice(screen) != 0; });
  const int row = row_of_notice(listing);
  ASSERT_NE(row, 0) << listing.Picture();
  // A name directly above means that the notice comes after the list and was not overtaken by it.
  EXPECT_NE(listing.Row(row - 1).find(".ZIP"), std::string::npos) << "right after the names";
  EXPECT_EQ(listing.Attribute(row, 2), MakeAttribute(12, 0));
  session.Type("x");
  // The notice belongs to the directory, so it is there again when the menu comes back.
  session.WaitForText(22, 11, notice);
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
}

TEST_F(RukFlows, TerminationGivesTheTerminalBack) {
  StartAtTheMenu();
  ASSERT_EQ(kill(session.Pid(), SIGTERM), 0);
  // Any exit status will do; what counts is that the program ended and put the terminal in order
  // first.
  ASSERT_TRUE(session.WaitForExit().has_value());
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
  // A cursor hidden while drawing would otherwise stay hidden in the user's shell.
  EXPECT_TRUE(session.Capture().cursor_visible);
}

// Ended while the shell of key 4 runs on its pseudo-terminal: the user's terminal still gets
// its modes back exactly, whatever the child had set on its own terminal.
class EndedDuringAChild : public ShellFlows, public ::testing::WithParamInterface<int> {};

// Runs once for each signal in the list below.
TEST_P(EndedDuringAChild, GivesTheTerminalBack) {
  StartAtTheMenu();
  session.Type("4");
  const Screen prompt = session.WaitFor(
      [](const Screen& screen) { return screen.Row(5) == "#" || screen.Row(5) == "$"; });
  // The prompt proves that the child is running; a signal sent before that would test the menu
  // instead.
  ASSERT_TRUE(prompt.Row(5) == "#" || prompt.Row(5) == "$") << prompt.Picture();
  // Changes the modes of the terminal the shell sees. If that were the user's own, the comparison
  // at the end would find echo switched off.
  session.Type("stty -echo raw");
  session.PressKey("Enter");
  ASSERT_EQ(kill(session.Pid(), GetParam()), 0);
  ASSERT_TRUE(session.WaitForExit().has_value());
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
  EXPECT_TRUE(session.Capture().cursor_visible);
}

// SIGTERM is a request to end, SIGHUP what a closed terminal sends; both go through the same
// checks.
INSTANTIATE_TEST_SUITE_P(Signals, EndedDuringAChild, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                           // Gives the tests readable names. Whatever is not SIGTERM is called
                           // SIGHUP, so a third signal needs a name of its own here, as test names
                           // must not repeat.
                           return std::string(signal.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

// Outside the fixture, as it needs no tmux and therefore also runs where the other tests are
// skipped.
TEST(RukStart, WithoutATerminalItRefusesBeforeTouchingAnything) {
  // The process number keeps runs at the same time out of each other's directory.
  const auto directory =
      std::filesystem::temp_directory_path() / ("ruk-e2e-noterm-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  // An archive is present, so the refusal cannot come from an empty directory.
  std::ofstream(directory / "A.ZIP") << "";
  std::string output;
  // The directory and the program are passed as $1 and $2, with "sh" as $0, so they need no
  // quoting in the script. Standard input is /dev/null, standard output goes to the caller, and
  // the error text is sent the same way so that it can be compared.
  const int status = RunProcess(
      {"sh", "-c", "cd \"$1\" && \"$2\" 2>&1 </dev/null", "sh", directory.string(), RUK_EXECUTABLE},
      &output);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output,
            "ruk: needs an interactive terminal (standard input and output must be a "
            "terminal)\n");
  // The terminal is checked before the marker is made.
  EXPECT_FALSE(std::filesystem::exists(directory / "RUK.PRO"));
  // Reached after failed checks too, since EXPECT does not end the test.
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace ruk::e2e

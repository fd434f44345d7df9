/*
 * Drives start-up and the menu with scripted keys and checks which routines run, in what order and
 * with which trap armed. A turn of the loop finds the current drive and directory, draws the main
 * screen, collects the archives and waits for a key; keys 2, 3 and 4 lead back to a new turn, and
 * key 5 ends through the closing summary, which needs one more key. The fake routines record their
 * calls, so most tests compare lists of names. The tests of key 4 call CommandInterpreter directly
 * and follow what happens to the marker and the directory when the shell ends somewhere else.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/command_loop.h"
#include "control/start_up.h"
#include "tests/control/fake_program.h"
#include "tests/support/golden.h"

namespace ruk::testing {
namespace {

using errors::Trap;
using Names = std::vector<std::string>;

// Most tests enter the loop or the shell without StartUp, so the marker's name is set here.
class CommandLoopTest : public ProgramTest {
 protected:
  CommandLoopTest() { program.state.marker_file = "RUK.PRO"; }
};

TEST_F(CommandLoopTest, StartUpArmsTheTrapsInOrder) {
  // Key 5 leaves the menu and "k" answers the closing prompt; most tests that run to the end
  // finish this way.
  host.keys.Script({"5", "k"});
  EXPECT_EQ(RunToEnd([&] { control::StartUp(program); }), 0);
  // The general trap takes over between drawing the screen and collecting the archives, and stays
  // armed for the deletion of the marker.
  const std::vector<std::pair<std::string, Trap>> expected = {
      {"LoadSettings", Trap::kMissingSettingsTrap},  // armed by the loader itself
      {"CurrentDrive", Trap::kMissingSettingsTrap},
      {"CurrentDirectory C:", Trap::kMissingSettingsTrap},
      {"DrawMainScreen C:\\ZIPS", Trap::kMissingSettingsTrap},
      {"CollectZipFiles", Trap::kErrorTrap},
      {"DeleteMarkerFile RUK.PRO", Trap::kErrorTrap},
  };
  // Stops the test here if the number of calls is wrong, since the loop below indexes both lists.
  ASSERT_EQ(routines.calls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(routines.calls[i].what, expected[i].first);
    EXPECT_EQ(routines.calls[i].armed, expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(program.state.marker_file, "RUK.PRO");
  EXPECT_EQ(program.state.work_directory_suffix, "\\URK-DIR");
  EXPECT_EQ(program.state.settings, routines.loaded);
}

TEST_F(CommandLoopTest, StartUpClearsTheScreenAndArmsTheGeneralTrapBeforeLoading) {
  console.SetColor(2, 3);
  std::uint8_t attribute_seen = 0;
  Trap armed_seen = Trap::kNone;
  // Looks at the screen and the armed trap at the moment of loading, then ends the program so that
  // nothing later can change them.
  program.routines.LoadSettings = [&](config::Settings&, host::fileops::MarkerFile&) {
    // The last cell of the last row shows that the clearing reached the whole screen, row 25
    // included.
    attribute_seen = host.cells.Get(25, 80).attribute;
    armed_seen = errors::ArmedTrap();
    throw errors::ProgramEnd{0};
  };
  RunToEnd([&] { control::StartUp(program); });
  EXPECT_EQ(attribute_seen, cells::MakeAttribute(15, 0));
  EXPECT_EQ(armed_seen, Trap::kErrorTrap);
}

TEST_F(CommandLoopTest, MissingSettingsAreConfiguredAndTheLoadRepeated) {
  // Two loads fail with error 53 and the third succeeds, so the missing-settings trap runs twice
  // between three loads.
  routines.load_failures = {53, 53};
  host.keys.Script({"5", "k"});
  RunToEnd([&] { control::StartUp(program); });
  const Names names = routines.Names();
  EXPECT_EQ(Names(names.begin(), names.begin() + 5),
            (Names{"LoadSettings", "MissingSettingsTrap", "LoadSettings", "MissingSettingsTrap",
                   "LoadSettings"}));
  EXPECT_EQ(program.state.settings, routines.loaded);
}

TEST_F(CommandLoopTest, OnlyTheMenuKeysAreEchoedAndActedOn) {
  // Letters, Enter, Escape, F1, Up, Alt+1, other digits: all swallowed.
  host.keys.Script({"a", "\r", "\x1b", std::string("\0;", 2), std::string("\0H", 2),
                    std::string("\0x", 2), "0", "6", "5", "k"});
  EXPECT_EQ(RunToEnd([&] { control::CommandLoop(program); }), 0);
  EXPECT_EQ(routines.Names(),
            (Names{"CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS",
                   "CollectZipFiles", "DeleteMarkerFile RUK.PRO"}));
  EXPECT_EQ(host.keys.Pending(), 0u);
  // The summary's four line ends scrolled the screen by three rows: row 20 is now row 17.
  EXPECT_EQ(host.Text(17, 63, 18), "5" + std::string(17, ' '));
  EXPECT_EQ(host.Attribute(17, 63), cells::MakeAttribute(12, 1));
}

TEST_F(CommandLoopTest, TurnShowsTheCountAndAwaitsACommand) {
  routines.counts = {5};
  // Ends the program as soon as key 2 is acted on, so the screen stays as the turn left it, not
  // yet scrolled by a summary.
  program.routines.ConfigurationMenu = [](screen::Console&, config::Settings&,
                                          config::ConfigDone&) { throw errors::ProgramEnd{0}; };
  host.keys.Script({"2"});
  RunToEnd([&] { control::CommandLoop(program); });
  EXPECT_EQ(host.Text(10, 55, 3), " 5 ");
  for (int column = 55; column <= 57; ++column) {
    EXPECT_EQ(host.Attribute(10, column), cells::MakeAttribute(12, 1));
  }
  // The text's 16 characters fill columns 11 to 26 and 53 blanks go on to 79. Column 27 is the
  // first blank, where the colour changes from 14 to 12.
  EXPECT_EQ(host.Text(22, 11, 69), "Awaiting Command" + std::string(53, ' '));
  EXPECT_EQ(host.Attribute(22, 11), cells::MakeAttribute(14, 1));
  EXPECT_EQ(host.Attribute(22, 27), cells::MakeAttribute(12, 1));
  EXPECT_EQ(host.Attribute(22, 79), cells::MakeAttribute(12, 1));
  // While waiting, the cursor is shown behind "Select: ".
  EXPECT_EQ(host.display.last_cursor.row, 20);
  EXPECT_EQ(host.display.last_cursor.column, 63);
  EXPECT_TRUE(host.display.last_cursor.visible);
  // The key is echoed at row 20, column 63, then the cursor goes to row 21.
  EXPECT_EQ(host.Text(20, 63, 1), "2");
  EXPECT_EQ(host.Attribute(20, 63), cells::MakeAttribute(12, 1));
  EXPECT_EQ(console.Row(), 21);
  EXPECT_EQ(console.Column(), 1);
}

TEST_F(CommandLoopTest, KeysTwoAndThreeComeBackToAFreshTurn) {
  // Three turns: one ended by key 2, one by key 3 and one by key 5. The drive, directory, screen
  // and archives are looked up again in each.
  host.keys.Script({"2", "3", "5", "k"});
  RunToEnd([&] { control::CommandLoop(program); });
  EXPECT_EQ(routines.Names(),
            (Names{"CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS",
                   "CollectZipFiles", "ConfigurationMenu", "CurrentDrive", "CurrentDirectory C:",
                   "DrawMainScreen C:\\ZIPS", "CollectZipFiles", "ListZipFiles C:\\ZIPS\\*.ZIP 3",
                   "CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS",
                   "CollectZipFiles", "DeleteMarkerFile RUK.PRO"}));
}

TEST_F(CommandLoopTest, KeyFourShowsTheBannerAndRunsTheShell) {
  console.SetColor(7, 0);
  control::CommandInterpreter(program);
  // An empty command line starts the shell for the user to type in. The row, column and colour
  // were noted by the fake when it was started.
  EXPECT_EQ(shell.lines, (Names{""}));
  EXPECT_EQ(shell.row, 5);
  EXPECT_EQ(shell.column, 1);
  EXPECT_EQ(shell.attribute, cells::MakeAttribute(7, 0));
  EXPECT_EQ(host.Row(1), "");
  EXPECT_EQ(host.Row(2), std::string(32, '-'));
  EXPECT_EQ(host.Row(3), "* Type 'EXIT' to return to RUK *");
  EXPECT_EQ(host.Row(4), std::string(32, '-'));
  const std::uint8_t blue = cells::MakeAttribute(9, 0);
  const std::uint8_t white = cells::MakeAttribute(15, 0);
  for (int column = 1; column <= 32; ++column) {
    // The frame is 32 columns wide with a star and a blank at either end, which leaves columns 3
    // to 30 for the 28 characters of the instruction.
    const bool instruction = column >= 3 && column <= 30;
    EXPECT_EQ(host.Attribute(3, column), instruction ? white : blue) << column;
    EXPECT_EQ(host.Attribute(2, column), blue);
    EXPECT_EQ(host.Attribute(4, column), blue);
  }
  EXPECT_EQ(host.Attribute(25, 80), blue) << "cleared in 9 on 0";
  EXPECT_TRUE(testing::MatchesGolden(host.cells, "shell_banner"));
}

TEST_F(CommandLoopTest, KeyFourThenTheNextTurnWorksInTheShellsDirectory) {
  // Answers with another directory once the shell has run, as if the user had changed it there.
  program.routines.CurrentDirectory = [&](std::string_view) {
    routines.calls.push_back({"CurrentDirectory", errors::ArmedTrap(), false});
    return std::string(shell.lines.empty() ? "C:\\ZIPS" : "C:\\OTHER");
  };
  host.keys.Script({"4", "5", "k"});
  RunToEnd([&] { control::CommandLoop(program); });
  const Names names = routines.Names();
  // The first turn makes calls 0 to 3; in the second, the drive and directory are 4 and 5 and the
  // drawing is 6.
  EXPECT_EQ(names[6], "DrawMainScreen C:\\OTHER");
  EXPECT_EQ(shell.lines.size(), 1u);
}

TEST_F(CommandLoopTest, ShellThatCannotStartShowsTheErrorAndTheLoopGoesOn) {
  shell.error = errors::kOutOfMemory;
  // The first "k" closes the error box, then "5" and "k" end the program from the second turn.
  host.keys.Script({"4", "k", "5", "k"});
  EXPECT_EQ(RunToEnd([&] { control::CommandLoop(program); }), 0);
  EXPECT_EQ(routines.Names()[4], "CurrentDrive") << "a second turn after the box";
  EXPECT_EQ(host.keys.Pending(), 0u);
}

TEST_F(CommandLoopTest, ShellEndingWhereRukCannotGoIsToldWhy) {
  using control::DirectoryRefusal;
  const std::pair<DirectoryRefusal, std::string> cases[] = {
      {DirectoryRefusal::kAnotherRuk,
       "Another RUK is already working in that directory: RUK stays in this one."},
      {DirectoryRefusal::kCannotEnter, "RUK cannot enter that directory: RUK stays in this one."},
  };
  shell.ends_in = "/elsewhere";
  for (const auto& [refusal, text] : cases) {
    SCOPED_TRACE(text);
    routines.refusal = refusal;
    routines.calls.clear();
    console.SetColor(7, 0);
    host.keys.Script({"k"});
    control::CommandInterpreter(program);
    EXPECT_EQ(host.Row(6), text);
    EXPECT_EQ(host.Attribute(6, 1), cells::MakeAttribute(12, 0));
    EXPECT_EQ(host.Text(7, 1, 15), "\xAF Hit Any Key \xAE");
    EXPECT_EQ(host.keys.Pending(), 0u);
    // A refused directory is neither entered nor given up, and no marker is made or deleted: the
    // attempt to lock it is the sole call.
    EXPECT_EQ(routines.Names(), (Names{"LockShellDirectory /elsewhere"}));
  }
}

// The move after key 4: the new directory locked, the marker made there, the old marker
// deleted, the directory entered, and from then on the new marker is the one deleted.
TEST_F(CommandLoopTest, ShellEndingElsewhereMovesTheMarkerWithRuk) {
  program.state.marker = routines.made_marker;
  shell.ends_in = "/elsewhere";
  console.SetColor(7, 0);
  control::CommandInterpreter(program);  // no key scripted: a prompt would throw
  // The new marker is made before the old one is deleted, so a failure to make it leaves RUK with
  // the marker it had.
  EXPECT_EQ(routines.Names(), (Names{"LockShellDirectory /elsewhere", "MakeMarkerThere RUK.PRO",
                                     "DeleteMarkerFile RUK.PRO", "EnterShellDirectory"}));
  ASSERT_EQ(routines.deleted_markers.size(), 1u);
  EXPECT_EQ(routines.deleted_markers[0].inode, routines.made_marker.inode) << "the old one";
  // The fake gives the new marker the next inode number, which tells the two files apart although
  // they share the name RUK.PRO.
  EXPECT_EQ(program.state.marker.inode, routines.made_marker.inode + 1) << "the new one";
  EXPECT_EQ(host.Row(6), "");
}

// Where the marker cannot be made, RUK stays, says why, and its own marker stays its own.
TEST_F(CommandLoopTest, ShellEndingWhereNoMarkerCanBeMadeLeavesRukWhereItWas) {
  program.state.marker = routines.made_marker;
  shell.ends_in = "/elsewhere";
  routines.marker_refusal = "RUK.PRO is not empty, so RUK did not make it";
  console.SetColor(7, 0);
  host.keys.Script({"k"});
  control::CommandInterpreter(program);
  // The directory was already locked when the marker was refused, so it has to be given up again.
  // The old marker is not deleted.
  EXPECT_EQ(routines.Names(), (Names{"LockShellDirectory /elsewhere", "MakeMarkerThere RUK.PRO",
                                     "GiveUpShellDirectory"}));
  // The message has 108 characters: 80 on row 6, ending in "make", and 28 on row 7, starting with
  // the blank before "it".
  EXPECT_EQ(host.Row(6) + host.Row(7),
            "RUK cannot make its marker file there (RUK.PRO is not empty, so RUK did not make "
            "it): RUK stays in this one.");
  EXPECT_EQ(host.Attribute(6, 1), cells::MakeAttribute(12, 0));
  EXPECT_EQ(host.keys.Pending(), 0u);
  EXPECT_EQ(program.state.marker.inode, routines.made_marker.inode);
}

// A marker the user deleted in the shell gives the error box when RUK moves.
TEST_F(CommandLoopTest, MarkerDeletedInTheShellShowsTheErrorBoxOnTheMove) {
  // The interpreter is called without the loop, so the trap that shows the box for the failed
  // deletion must be armed here.
  errors::Arm(errors::Trap::kErrorTrap);
  shell.ends_in = "/elsewhere";
  routines.marker_present = false;
  console.SetColor(7, 0);
  host.keys.Script({"k"});
  control::CommandInterpreter(program);
  EXPECT_EQ(host.keys.Pending(), 0u) << "the box took its key";
  // The move is finished in spite of the error: the directory is entered, and the marker made
  // there becomes RUK's own.
  EXPECT_EQ(routines.Names().back(), "EnterShellDirectory");
  EXPECT_EQ(program.state.marker.inode, routines.made_marker.inode + 1);
}

TEST_F(CommandLoopTest, ShellEndingWhereRukIsShowsNothingMore) {
  shell.ends_in = "/here";
  // Coming back to the same directory is no failure: there is no message, and with no key scripted
  // a prompt would throw.
  routines.refusal = control::DirectoryRefusal::kAlreadyHere;
  console.SetColor(7, 0);
  control::CommandInterpreter(program);
  EXPECT_EQ(routines.Names(), (Names{"LockShellDirectory /here"}));
  EXPECT_EQ(host.Row(6), "");
}

// A full table says so beside "Awaiting Command" before the menu waits.
TEST_F(CommandLoopTest, AFullTableIsToldInTheStatusLine) {
  // Runs without the notice first, so that the plain status line is checked by the same code.
  for (const bool left_out : {false, true}) {
    SCOPED_TRACE(left_out);
    routines.left_out = left_out;
    std::string status_line;
    std::uint8_t notice_attribute = 0;
    // Key 2 finds the status line as the menu left it.
    program.routines.ConfigurationMenu = [&](screen::Console&, config::Settings&,
                                             config::ConfigDone&) {
      status_line = host.Text(22, 11, 69);
      notice_attribute = host.Attribute(22, 30);
    };
    host.keys.Script({"2", "5", "k"});
    RunToEnd([&] { control::CommandLoop(program); });
    const std::string expected = left_out
                                     ? "Awaiting Command - Only the first 32767 archives are taken"
                                     : "Awaiting Command";
    // The long text has 58 characters, so 11 blanks fill the 69 columns of the field. Behind
    // "Awaiting Command" and " - " the notice starts in column 11 + 19 = 30, the column whose
    // colour is checked.
    EXPECT_EQ(status_line, expected + std::string(69 - expected.size(), ' '));
    if (left_out) {
      EXPECT_EQ(notice_attribute, cells::MakeAttribute(12, 1));
    }
  }
}

}  // namespace
}  // namespace ruk::testing

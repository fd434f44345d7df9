/*
 * Plays the configuration dialog with scripted keys against a fake host, then compares the screen
 * cells, the settings, the done flag and the saved file with what is expected. Paths() is a table
 * of routes through the questions. Its test runs each route twice, first with AskQuestions alone
 * and then with the whole ConfigurationMenu, because the summary page replaces the questions on
 * the screen. The remaining tests cover the confirmation, the pause before it, refused file names
 * and a save that fails. Keys are scripted before the dialog is called, since the dialog reads
 * them while it runs.
 */
#include "config/configuration_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "config/configuration_pages.h"
#include "config/settings_file.h"
#include "errors/traps.h"
#include "tests/config/screen_expect.h"
#include "tests/support/fake_host.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"

namespace ruk::config {
namespace {

using testing::ExpectCells;
using testing::FileBytes;

// Enter takes a question's default, Yes in path D, and also ends the typing of the file name.
const std::string kEnter = "\r";

// These three are 57 characters long, so a question from column 8 puts its answer at column 65.
// Questions (a) to (c) are 43 long and run from column 12 to an answer at column 55. A change of
// length here moves the answer columns in Paths().
const char* const kQuestion1 = "Add ZIP comments to processed files...............(Y/n)? ";
const char* const kQuestion2 = "Use McAfee Associates' virus SCAN program.........(Y/n)? ";
const char* const kQuestionA = "Allow Memory Checking during SCAN   (Y/n)? ";
const char* const kQuestionB = "Scan all files including data files (Y/n)? ";
const char* const kQuestionC = "Generate Report on virus after SCAN (Y/n)? ";
const char* const kQuestion3 = "Allow sound during file processing................(Y/n)? ";

// One question as it stands once answered. The column is where the label starts; labels are four
// characters long, so the question text begins at column + 4.
struct Line {
  int row;
  int column;
  std::string label;     // in 14 on 1
  std::string question;  // in 15 on 1
  int answer_column;
  std::string answer;  // in 12 on 1
};

// One row of the summary page. The value follows its label directly, so its column is worked out
// from the label's length and not stored.
struct SummaryLine {
  int row;
  int column;
  std::string label;  // in 15 on 1
  std::string value;  // in 12 on 1
};

// One route through the dialog, with all that it should leave behind. The first character of the
// name also picks the golden files, so it must differ from path to path.
struct PathCase {
  const char* name;
  std::vector<std::string> keys;        // the questions' answers, the file name included
  std::vector<Line> questions;          // as the question page shows them
  std::string entry_row_text;           // row 9 from column 45; "" when there is no file question
  std::array<std::string, 7> settings;  // the settings afterwards, in file order
  std::vector<SummaryLine> summary;
  // The exact bytes of the settings file after the save, CR LF included.
  std::string saved;
};

// Builds a key script in which the file name is typed one key at a time: the answers before it,
// one string for each character of `entry`, then the rest. "  readme.txt " gives 13 keys. The
// caller puts the Enter that ends the name at the front of `rest`.
std::vector<std::string> Keys(std::initializer_list<std::string> answers, const std::string& entry,
                              std::initializer_list<std::string> rest) {
  std::vector<std::string> keys(answers);
  for (char c : entry) keys.push_back(std::string(1, c));
  keys.insert(keys.end(), rest);
  return keys;
}

// The fourth and sixth settings hold the opposite of the answers to (a) and (c), while the fifth
// holds (b) as given. In path C the answers Yes, No, No are stored as "No", "No", "Yes", and the
// summary still shows Yes, No, No. Path A answers No to [1] and keeps OLD.TXT. Path D answers Yes
// but enters only blanks, which cancels: the setting becomes "No" and the name is emptied. Path B
// shows the name trimmed and put in capitals. A file question takes row 9 and moves the later
// questions down one row.
std::vector<PathCase> Paths() {
  const std::string add_no = "[1] Add comment text file to .ZIPs......... ";
  const std::string scan_label = "[2] Use McAfee's SCAN during processing.... ";
  const std::string sound_label = "[3] Allow sound during file processing..... ";
  return {
      {"A: [1] No, [2] No",
       {"N", "n", "Y"},
       {{8, 4, "[1] ", kQuestion1, 65, "No"},
        {10, 4, "[2] ", kQuestion2, 65, "No"},
        {12, 4, "[3] ", kQuestion3, 65, "Yes"}},
       "",
       {"No", "OLD.TXT", "No", "", "", "", "Yes"},
       {{10, 4, add_no, "No"}, {11, 4, scan_label, "No"}, {12, 4, sound_label, "Yes"}},
       "\"No\",\"OLD.TXT\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n"},
      {"B: file question, [2] No",
       Keys({"y"}, "  readme.txt ", {kEnter, "N", "N"}),
       {{8, 4, "[1] ", kQuestion1, 65, "Yes"},
        {11, 4, "[2] ", kQuestion2, 65, "No"},
        {13, 4, "[3] ", kQuestion3, 65, "No"}},
       "  readme.txt ",
       {"Yes", "README.TXT", "No", "", "", "", "No"},
       {{10, 4, "[1] Using this file for ZIP comments....... ", "README.TXT"},
        {11, 4, scan_label, "No"},
        {12, 4, sound_label, "No"}},
       "\"Yes\",\"README.TXT\",\"No\",\"\",\"\",\"\",\"No\"\r\n"},
      {"C: [1] No, [2] Yes",
       {"N", "Y", "Y", "N", "N", "N"},
       {{8, 4, "[1] ", kQuestion1, 65, "No"},
        {10, 4, "[2] ", kQuestion2, 65, "Yes"},
        {11, 8, "(a) ", kQuestionA, 55, "Yes"},
        {12, 8, "(b) ", kQuestionB, 55, "No"},
        {13, 8, "(c) ", kQuestionC, 55, "No"},
        {15, 4, "[3] ", kQuestion3, 65, "No"}},
       "",
       {"No", "OLD.TXT", "Yes", "No", "No", "Yes", "No"},
       {{10, 4, add_no, "No"},
        {11, 4, scan_label, "Yes"},
        {12, 7, "(a) Allow Memory Checking............... ", "Yes"},
        {13, 7, "(b) Scan all files including data....... ", "No"},
        {14, 7, "(c) Generate report after SCAN.......... ", "No"},
        {15, 4, sound_label, "No"}},
       "\"No\",\"OLD.TXT\",\"Yes\",\"No\",\"No\",\"Yes\",\"No\"\r\n"},
      {"D: cancelled file question, [2] Yes, Enter for Yes",
       Keys({kEnter}, "   ", {kEnter, kEnter, "N", kEnter, kEnter, kEnter}),
       {{8, 4, "[1] ", kQuestion1, 65, "Yes"},
        {11, 4, "[2] ", kQuestion2, 65, "Yes"},
        {12, 8, "(a) ", kQuestionA, 55, "No"},
        {13, 8, "(b) ", kQuestionB, 55, "Yes"},
        {14, 8, "(c) ", kQuestionC, 55, "Yes"},
        {16, 4, "[3] ", kQuestion3, 65, "Yes"}},
       "   Cancelled",
       {"No", "", "Yes", "Yes", "Yes", "No", "Yes"},
       {{10, 4, add_no, "No"},
        {11, 4, scan_label, "Yes"},
        {12, 7, "(a) Allow Memory Checking............... ", "No"},
        {13, 7, "(b) Scan all files including data....... ", "Yes"},
        {14, 7, "(c) Generate report after SCAN.......... ", "Yes"},
        {15, 4, sound_label, "Yes"}},
       "\"No\",\"\",\"Yes\",\"Yes\",\"Yes\",\"No\",\"Yes\"\r\n"},
  };
}

// Samples the frame, not every cell of it: the title, the rule below it from column 2 to 79, and
// the box's top left and bottom right corners. Both pages must show it.
void ExpectFrame(const cells::CellBuffer& cells) {
  ExpectCells(cells, 6, 28, " Configurations Menu ", 15, 0);
  ExpectCells(cells, 7, 2, std::string(78, '\xC4'), 9, 1);
  ExpectCells(cells, 5, 1, "\xDB", 9, 1);
  ExpectCells(cells, 23, 80, "\xDB", 9, 1);
}

// GoogleTest builds a new fixture for each test, but a loop inside one test shares it and must
// reset what it changes. Members are destroyed in reverse order, so the recorder goes before the
// error state it installs into.
class DialogTest : public ::testing::Test {
 protected:
  errors::ErrorState error_state;  // first: the recorder installs into it
  testing::FakeHost host;
  testing::TempDirectory dir;
  testing::ErrorRecorder errors;
  // The Yes and OLD.TXT are there to be seen: a test can tell whether an answer replaced them or
  // left them alone.
  Settings settings = SettingsFromTexts({"Yes", "OLD.TXT", "", "", "", "", ""});
  ConfigDone config_done = ConfigDone::kNotDone;
};

TEST_F(DialogTest, EachPathShowsItsRowsStoresItsAnswersAndSavesThem) {
  for (const PathCase& path : Paths()) {
    SCOPED_TRACE(path.name);
    settings = SettingsFromTexts({"Yes", "OLD.TXT", "", "", "", "", ""});
    // With the previous path's file gone, the bytes read further down can only come from this
    // path's save.
    std::filesystem::remove(kSettingsFile);
    host.keys.Script(path.keys);
    // The question page alone first, to look at it when [3] has been answered.
    AskQuestions(host.console, settings);
    ExpectFrame(host.cells);
    for (const Line& line : path.questions) {
      ExpectCells(host.cells, line.row, line.column, line.label, 14, 1);
      ExpectCells(host.cells, line.row, line.column + 4, line.question, 15, 1);
      // Checks the table against itself: for [1], 4 + 4 + 57 = 65.
      EXPECT_EQ(line.column + 4 + static_cast<int>(line.question.size()), line.answer_column);
      ExpectCells(host.cells, line.row, line.answer_column, line.answer, 12, 1);
    }
    if (!path.entry_row_text.empty()) {
      ExpectCells(host.cells, 9, 8, "Enter the ZIP comment FILENAME.EXT ", 15, 1);
      ExpectCells(host.cells, 9, 43, "> ", 14, 1);
      ExpectCells(host.cells, 9, 45, path.entry_row_text, 12, 1);
    }
    EXPECT_EQ(settings, SettingsFromTexts(path.settings));
    // "A: [1] No, [2] No" gives "a", so the golden names end in _a to _d.
    const std::string letter(1, static_cast<char>(std::tolower(path.name[0])));
    EXPECT_TRUE(testing::MatchesGolden(host.cells, "dialog_questions_" + letter));

    // Again, to the end: confirm, save, any key.
    settings = SettingsFromTexts({"Yes", "OLD.TXT", "", "", "", "", ""});
    // The second Script call adds to the first: the route's answers, then Y to confirm, Y to save
    // and x for the key prompt.
    host.keys.Script(path.keys);
    host.keys.Script({"Y", "Y", "x"});
    ConfigurationMenu(host.console, settings, config_done);
    EXPECT_EQ(config_done, ConfigDone::kDone);
    EXPECT_EQ(settings, SettingsFromTexts(path.settings));
    EXPECT_EQ(FileBytes(kSettingsFile), path.saved);
    ExpectFrame(host.cells);
    ExpectCells(host.cells, 8, 3, " Current Settings: ", 14, 1);
    for (const SummaryLine& line : path.summary) {
      ExpectCells(host.cells, line.row, line.column, line.label, 15, 1);
      ExpectCells(host.cells, line.row, line.column + static_cast<int>(line.label.size()),
                  line.value, 12, 1);
    }
    // Nothing of the question page may show below the summary. In path D the summary ends at row
    // 15 while [3] stood on row 16, so rows 16 and 17 are checked; in path A it is rows 13 to 17.
    const int last_row = path.summary.back().row;
    for (int row = last_row + 1; row <= 17; ++row)
      EXPECT_EQ(host.Text(row, 2, 78), std::string(78, ' '));
    ExpectCells(host.cells, 18, 4, "Are all parameters correct (Y/n)? ", 15, 1);
    ExpectCells(host.cells, 18, 38, "Yes", 12, 1);
    ExpectCells(host.cells, 20, 4, "Save settings to disk (Y/n)? ", 15, 1);
    ExpectCells(host.cells, 20, 33, "Yes", 12, 1);
    ExpectCells(host.cells, 20, 36, "         * Configuration file saved *", 14, 1);
    // The pieces of the prompt meet without a gap: 23 blanks from column 28 put the arrow at 51,
    // the 13 characters of text fill 52 to 64, and the second arrow stands at 65.
    ExpectCells(host.cells, 22, 28, std::string(23, ' ') + "\xAF", 28, 1);
    ExpectCells(host.cells, 22, 52, " Hit Any Key ", 15, 1);
    ExpectCells(host.cells, 22, 65, "\xAE", 28, 1);
    EXPECT_TRUE(testing::MatchesGolden(host.cells, "dialog_summary_" + letter));
    // Every scripted key was used, the last by the key prompt, so the dialog asked neither fewer
    // questions nor returned early.
    EXPECT_EQ(host.keys.Pending(), 0u);
  }
  EXPECT_TRUE(errors.failures.empty());
}

// The fourth N answers the confirmation. The flag starts as done, so the menu itself has to set it
// back; the answers stay in the settings although they were not confirmed.
TEST_F(DialogTest, TheConfirmationBeepsAndNoThereEndsNotDoneWithTheAnswersInEffect) {
  host.keys.Script({"N", "N", "N", "N"});
  config_done = ConfigDone::kDone;  // from an earlier dialog
  ConfigurationMenu(host.console, settings, config_done);
  EXPECT_EQ(config_done, ConfigDone::kNotDone);
  EXPECT_EQ(settings, (SettingsFromTexts({"No", "OLD.TXT", "No", "", "", "", "No"})));
  EXPECT_EQ(FileBytes(kSettingsFile), "<missing>");
  EXPECT_EQ(host.display.bells.size(), 1u);
  ExpectCells(host.cells, 18, 38, "No", 12, 1);
  EXPECT_EQ(host.Text(20, 4, 40), std::string(40, ' '));   // no save question
  EXPECT_EQ(host.Text(22, 28, 40), std::string(40, ' '));  // no key prompt
}

// Declining the save still leads to the key prompt, which takes the final blank.
TEST_F(DialogTest, ConfirmedWithoutSavingIsDoneAndWritesNothing) {
  host.keys.Script({"N", "N", "N", "Y", "N", " "});
  ConfigurationMenu(host.console, settings, config_done);
  EXPECT_EQ(config_done, ConfigDone::kDone);
  EXPECT_EQ(FileBytes(kSettingsFile), "<missing>");
  ExpectCells(host.cells, 20, 33, "No", 12, 1);
  EXPECT_EQ(host.Text(20, 35, 40), std::string(40, ' '));
  ExpectCells(host.cells, 22, 52, " Hit Any Key ", 15, 1);
}

TEST_F(DialogTest, TheOneSecondPauseEndsEarlyOnAKeyThatThenAnswersTheConfirmation) {
  // [3] is answered at once; the pause would run 18 ticks, the key comes after 0.5 s.
  host.keys.Script({"N", "N", "N"});
  // The key must not be swallowed by the pause: it ends the wait and is then read as the
  // confirmation's answer. An elapsed time under 900 ms rules out a pause that ran its full
  // length.
  host.keys.TypeAt(std::chrono::milliseconds(500), "n");
  config_done = ConfigDone::kDone;  // from an earlier dialog
  ConfigurationMenu(host.console, settings, config_done);
  EXPECT_EQ(config_done, ConfigDone::kNotDone);
  EXPECT_LT(host.clock.Elapsed(), std::chrono::milliseconds(900));
  ExpectCells(host.cells, 18, 38, "No", 12, 1);
}

TEST_F(DialogTest, ThePauseLastsOneSecondWithoutAKey) {
  host.keys.Script({"N", "N", "N"});
  host.keys.TypeAt(std::chrono::seconds(5), "N");
  ConfigurationMenu(host.console, settings, config_done);
  // The confirmation waited for the key at 5 s; the pause took 18 ticks before it.
  EXPECT_EQ(host.display.bells.size(), 1u);
  // The bell marks the end of the pause. Ringing at 18 ticks, well before the key at 5 s, it shows
  // that the pause ran out by itself.
  EXPECT_EQ(host.display.bells[0], host::TicksToDuration(18.0));
}

// The settings file puts each text between double quotes and the reader ends a text at the next
// one, so a name with a quote in it would not read back. The first name is dropped whole, and only
// OK.TXT reaches the settings and the file.
TEST_F(DialogTest, AFileNameWithADoubleQuoteIsRefusedWithTheBellAndAskedAgain) {
  std::vector<std::string> keys = Keys({"Y"}, "my\"long name", {kEnter});
  for (char c : std::string("ok.txt")) keys.push_back(std::string(1, c));
  keys.insert(keys.end(), {kEnter, "N", "N", "Y", "Y", " "});
  host.keys.Script(keys);
  ConfigurationMenu(host.console, settings, config_done);
  EXPECT_TRUE(settings.AddComment.IsYes());
  EXPECT_EQ(settings.CommentFile, "OK.TXT");
  EXPECT_EQ(host.display.bells.size(), 2u);  // the refusal and the confirmation
  EXPECT_EQ(FileBytes(kSettingsFile), "\"Yes\",\"OK.TXT\",\"No\",\"\",\"\",\"\",\"No\"\r\n");
}

TEST_F(DialogTest, ARefusedEntryIsErasedBeforeTheNextOne) {
  // 40 characters from column 45: over the box's right edge and into row 10.
  host.keys.Script(Keys({"Y"}, "a\"" + std::string(38, 'b'), {kEnter, "x", kEnter}));
  // Stop at [2] to look at the entry row.
  EXPECT_THROW(AskQuestions(host.console, settings), std::runtime_error);
  // The refused 40 characters covered columns 45 to 80 of row 9 and columns 1 to 4 of row 10.
  // Erasing them must therefore also restore both border cells, at (9, 80) and (10, 1). The script
  // runs out at [2], and that is what makes AskQuestions throw.
  ExpectCells(host.cells, 9, 45, "x" + std::string(34, ' '), 12, 1);
  ExpectCells(host.cells, 9, 80, "\xDB", 9, 1);
  ExpectCells(host.cells, 10, 1, "\xDB", 9, 1);
  EXPECT_EQ(host.Text(10, 2, 78), std::string(78, ' '));
}

// With the trap armed and the recorder in place, the dialog goes on after the error. It still ends
// as done, because the parameters were confirmed, but the 37 columns where the saved message would
// stand must be blank.
TEST_F(DialogTest, AFailedSaveUnderTheGeneralTrapIsNotReportedAsSaved) {
  errors::Arm(errors::Trap::kErrorTrap);
  std::filesystem::create_directory(kSettingsFile);  // cannot be replaced by a file
  host.keys.Script({"N", "N", "N", "Y", "Y", " "});
  ConfigurationMenu(host.console, settings, config_done);
  EXPECT_EQ(errors.Numbers(), std::vector<int>{errors::kPathFileAccess});
  EXPECT_EQ(config_done, ConfigDone::kDone);
  EXPECT_EQ(host.Text(20, 36, 37), std::string(37, ' '));
}

}  // namespace
}  // namespace ruk::config

// Start-up's loading of the settings with the missing-settings trap taking its failures.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/configuration_menu.h"
#include "config/settings_file.h"
#include "errors/traps.h"
#include "mainscreen/main_screen.h"
#include "tests/config/child_process.h"
#include "tests/config/screen_expect.h"
#include "tests/config/trap_harness.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_dir.h"

namespace ruk::config {
namespace {

// The loader, where a test does not look at which file the marker is.
void LoadSettings(Settings& settings) {
  // The marker lives only as long as this call, so tests that use the wrapper judge the marker by
  // its file on disk.
  host::fileops::MarkerFile marker;
  config::LoadSettings(settings, marker);
}

using testing::ExpectCells;
using testing::FileBytes;
using testing::WriteFile;

// The dialog answered [1] No, [2] No, [3] Yes, confirmed; then the save question's answer
// and the key that ends the dialog.
std::vector<std::string> Dialog(const std::string& save) {
  return {"N", "N", "Y", "Y", save, " "};
}
// The three answers end up in the first, third and seventh of the seven texts; the other four stay
// empty.
const Settings kAnswered = SettingsFromTexts({"No", "", "No", "", "", "", "Yes"});
// kAnswered as the settings file holds it: seven quoted texts, commas between them, CR LF at the
// end. It serves both as the expected result of a save and as a complete file to load.
const std::string kAnsweredLine = "\"No\",\"\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n";

// Members are built in the order written: the temporary directory is current before anything
// touches a file, and the harness comes last because it keeps references to the console, settings
// and config_done.
class StartTest : public ::testing::Test {
 protected:
  // Adds to the keys already waiting, so a test can queue a whole session piece by piece.
  void Script(const std::vector<std::string>& keys) { host.keys.Script(keys); }
  // Gives the numbers in the order the missing-settings trap took them; errors that went to the
  // general trap are not among them.
  std::vector<int> TrapNumbers() const {
    std::vector<int> numbers;
    for (const auto& failure : traps.missing_trap) numbers.push_back(failure.number);
    return numbers;
  }

  testing::TempDirectory dir;
  testing::FakeHost host;
  Settings settings;
  ConfigDone config_done = ConfigDone::kNotDone;
  testing::TrapHarness traps{host.console, settings, config_done};
};

TEST_F(StartTest, TheMissingSettingsScreen) {
  // Starts from 7 on 1, so the 12 on 0 expected below must come from colours the trap sets itself.
  host.console.SetColor(7, 1);
  host.console.SetCursorVisible(1);
  // No key: the screen is looked at while it waits for one.
  EXPECT_THROW(MissingSettingsTrap(host.console, settings, config_done), std::runtime_error);
  cells::CellBuffer expected;
  expected.Fill(cells::Cell{' ', cells::MakeAttribute(12, 0)});
  auto put = [&](int row, int column, const std::string& text, int fg) {
    for (std::size_t k = 0; k < text.size(); ++k) {
      expected.Put(row, column + static_cast<int>(k),
                   cells::Cell{static_cast<std::uint8_t>(text[k]), cells::MakeAttribute(fg, 0)});
    }
  };
  put(2, 1, "    * * *  Unable to locate RUK.CFG configuration file  * * *", 12);
  put(4, 1, "             Please configure RUK before proceeding", 15);
  // The prompt's columns follow from its parts: 24 blanks put the left arrow in column 25, the 13
  // characters of the text fill 26 to 38, the right arrow takes 39, and the cursor is left in 40.
  put(7, 1, std::string(24, ' ') + "\xAF", 28);
  put(7, 26, " Hit Any Key ", 15);
  put(7, 39, "\xAE", 28);
  // The dumps are compared first because they show a difference readably; the comparison of the
  // buffers then covers the colours too.
  EXPECT_EQ(host.cells.Dump(), expected.Dump());
  EXPECT_TRUE(host.cells == expected) << "attributes differ";
  EXPECT_TRUE(host.console.CursorVisible());
  EXPECT_EQ(host.console.Row(), 7);
  EXPECT_EQ(host.console.Column(), 40);
}

TEST_F(StartTest, WithoutASettingsFileTheDialogSavesAndTheMainScreenFollows) {
  Script({" "});
  Script(Dialog("Y"));
  LoadSettings(settings);
  // One failure and one trap run: the dialog writes the file inside the trap, the trap asks for a
  // repeat, and the repeated step finds what was just saved.
  EXPECT_EQ(TrapNumbers(), std::vector<int>{errors::kFileNotFound});
  EXPECT_EQ(traps.missing_settings_runs, 1);
  EXPECT_EQ(settings, kAnswered);
  EXPECT_EQ(config_done, ConfigDone::kDone);
  EXPECT_EQ(FileBytes(kSettingsFile), kAnsweredLine);
  // An empty text means the marker exists with no bytes in it; a marker that was not made would
  // read as "<missing>".
  EXPECT_EQ(FileBytes(kMarkerFile), "");
  EXPECT_FALSE(errors::TrapRunning());
  EXPECT_EQ(errors::ArmedTrap(), errors::Trap::kMissingSettingsTrap);

  mainscreen::DrawMainScreen(host.console, settings, "C:\\ZIPS");
  ExpectCells(host.cells, 6, 24, "C:\\ZIPS", 14, 1);
  ExpectCells(host.cells, 9, 30, "No", 12, 1);
  ExpectCells(host.cells, 10, 30, "Yes", 12, 1);
  ExpectCells(host.cells, 12, 30, "N/A", 12, 1);
}

TEST_F(StartTest, UntilTheSettingsAreSavedTheScreenAndTheDialogComeBack) {
  Script({" "});
  Script(Dialog("N"));  // confirmed, not saved: the file is still missing
  Script({" "});
  Script({"N", "N", "Y", "N"});  // not confirmed: the dialog again, without the screen
  Script(Dialog("Y"));
  LoadSettings(settings);
  // Two runs for three rounds of the dialog: the unsaved round leads to a new failure, while the
  // unconfirmed one starts over inside the same run.
  EXPECT_EQ(traps.missing_settings_runs, 2);
  EXPECT_EQ(TrapNumbers(), (std::vector<int>{errors::kFileNotFound, errors::kFileNotFound}));
  EXPECT_EQ(FileBytes(kSettingsFile), kAnsweredLine);
  EXPECT_EQ(host.keys.Pending(), 0u);
}

TEST_F(StartTest, AShortSettingsFileIsLoadedAfreshAfterTheDialogSaved) {
  // Six texts instead of seven, so reading runs past the end. The first three differ from
  // kAnswered, so a value left over from this partial load would be noticed.
  WriteFile(kSettingsFile, "\"Yes\",\"A.TXT\",\"Yes\",\"No\",\"No\",\"No\"\r\n");
  Script({" "});
  Script(Dialog("Y"));
  LoadSettings(settings);
  EXPECT_EQ(TrapNumbers(), std::vector<int>{errors::kInputPastEnd});
  EXPECT_EQ(settings, kAnswered);
  EXPECT_EQ(FileBytes(kSettingsFile), kAnsweredLine);
}

TEST_F(StartTest, ASaveThatFailsInsideTheTrapEndsWithTheFailureReport) {
  // A directory under the settings file's name makes the save fail while the trap is still
  // running. An error raised then finds no trap to take it and goes to the failure report, which
  // ends the program.
  std::filesystem::create_directory(kSettingsFile);
  Script({" "});
  Script(Dialog("Y"));
  EXPECT_THROW(LoadSettings(settings), errors::ProgramEnd);
  ASSERT_TRUE(traps.reported);
  EXPECT_EQ(traps.reported->number, errors::kPathFileAccess);
  EXPECT_EQ(traps.report_line,
            "Path/File access error while saving the settings to RUK.CFG: Is a directory");
}

TEST_F(StartTest, AMarkerThatStillCannotBeCreatedEndsWithTheFailureReportNamingTheCause) {
  WriteFile("victim", "precious");
  // The marker's name is a link to an existing file, so creating the marker must fail without
  // following the link.
  std::filesystem::create_symlink("victim", kMarkerFile);
  WriteFile(kSettingsFile, kAnsweredLine);
  Script({" "});
  // Keys for a single round: if the second marker failure brought the screen back, the wait for a
  // key would throw something other than ProgramEnd.
  Script(Dialog("N"));
  EXPECT_THROW(LoadSettings(settings), errors::ProgramEnd);
  EXPECT_EQ(traps.missing_settings_runs, 1);
  ASSERT_TRUE(traps.reported);
  EXPECT_EQ(traps.report_line,
            "Path/File access error while creating the marker file RUK.PRO: Too many levels of "
            "symbolic links");
  EXPECT_EQ(FileBytes("victim"), "precious");
  // The report stands at the cursor, below what the dialog left, over two rows.
  const int row = host.console.Row();
  // The report has 96 characters, so 80 fill the first row and 16 go on to the second; the line
  // end then leaves the cursor one row below.
  EXPECT_EQ(host.cells.RowText(row - 2) + host.Row(row - 1), traps.report_line);
}

// Runs the start in the current directory as a user who cannot write it (root: the
// unprivileged "nobody"; others: the directory made read-only). Gives back the missing-
// settings runs and the failure report, or "skip".
std::string StartUnwritable(const std::filesystem::path& directory, const std::string& save) {
  if (::geteuid() == 0) {
    // Must come before the change of user: the new directory is open to its owner alone, and with
    // 0755 the other user can enter and read it but not write.
    if (::chmod(directory.c_str(), 0755) != 0) return "skip";
    // Groups go first and the user last, because once the user has changed the process may no
    // longer change its groups.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      return "skip";
    }
  } else if (::chmod(directory.c_str(), 0555) != 0) {
    return "skip";
  }
  // Asks the system itself whether writing is refused, since the steps above do not ensure it on
  // every file system.
  if (::access(".", W_OK) == 0) return "skip";
  testing::FakeHost host;
  Settings settings;
  ConfigDone config_done = ConfigDone::kNotDone;
  testing::TrapHarness traps(host.console, settings, config_done);
  host.keys.Script({" "});
  host.keys.Script(Dialog(save));
  try {
    LoadSettings(settings);
    // Matches none of the expected reports, so a start that unexpectedly succeeds fails the test.
    return "loaded";
  } catch (const errors::ProgramEnd&) {
  }
  return std::to_string(traps.missing_settings_runs) + " " + traps.report_line;
}

// The leading 1 in the reports is the number of missing-settings runs. With "N" the marker is what
// gets reported, whether or not a settings file exists; with "Y" the save inside the trap fails
// before the marker is tried again.
TEST(StartUnwritableDirectory, EndsWithAFailureReportNamingTheCause) {
  const struct {
    bool settings_file;
    std::string save;
    std::string report;
  } cases[] = {
      {false, "N",
       "1 Path/File access error while creating the marker file RUK.PRO: Permission denied"},
      {true, "N",
       "1 Path/File access error while creating the marker file RUK.PRO: Permission denied"},
      {false, "Y",
       "1 Path/File access error while saving the settings to RUK.CFG: Permission denied"},
  };
  for (const auto& c : cases) {
    testing::TempDirectory dir;
    if (c.settings_file) WriteFile(kSettingsFile, kAnsweredLine);
    // Giving up root cannot be undone in the same process, so the start runs in a child and its
    // result comes back as text. The parent keeps its rights to look at the directory and remove
    // it.
    const auto child = testing::RunInChild([&] { return StartUnwritable(dir.Path(), c.save); });
    if (child.output == "skip") GTEST_SKIP() << "cannot make an unwritable directory here";
    EXPECT_EQ(child.output, c.report);
    EXPECT_FALSE(std::filesystem::exists(kMarkerFile));
  }
}

}  // namespace
}  // namespace ruk::config

/*
 * Checks the last screen of a run: the summary's wording and colours, its bells, the deletion of
 * the marker and the end of the program. Some tests call ClosingSummary directly with a prepared
 * state; the others press keys in CommandLoop, so the counts come from the fake collecting,
 * stamping and scanning routines. The summary is written on row 22 and then scrolled up three
 * rows, which is why the tests look for it on row 19. Tests with several cases reset the fakes and
 * the lists of failed and infected archives, because these would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/closing_summary.h"
#include "control/command_loop.h"
#include "tests/control/fake_program.h"

namespace ruk::testing {
namespace {

using Names = std::vector<std::string>;

// Prepares the state that ClosingSummary needs when no start-up has run. The general trap is armed
// so that a failing deletion shows its box, and the screen is cleared in 15 on 1 so that rows
// scrolled in later stand out by their colour.
class ClosingSummaryTest : public ProgramTest {
 protected:
  ClosingSummaryTest() {
    program.state.marker_file = "RUK.PRO";
    program.state.work_directory_suffix = "\\URK-DIR";
    errors::Arm(errors::Trap::kErrorTrap);
    console.SetColor(15, 1);
    console.ClearScreen();
  }

  // Row `row` from column 10 holds `summary` in 14 on 1, then the prompt with its texts
  // and colours; the rest of the status field is blank in 12 on 1.
  void ExpectSummaryRow(int row, const std::string& summary) {
    struct Span {
      std::string text;
      std::uint8_t attribute;
    };
    const std::uint8_t arrows = cells::MakeAttribute(31, 1);
    const std::vector<Span> spans = {
        {summary, cells::MakeAttribute(14, 1)},
        {std::string(13, ' ') + "\xAF ", arrows},
        {" Hit Any Key ", cells::MakeAttribute(12, 1)},
        {" \xAE", arrows},
    };
    // The prompt takes 30 columns behind the summary: 15 with the left arrow, 13 of text and 2
    // with the right arrow. A 32-character summary fills columns 10 to 41, the prompt 42 to 71,
    // and 72 to 79 must be blank.
    int column = 10;
    for (const auto& span : spans) {
      for (char c : span.text) {
        EXPECT_EQ(host.cells.Get(row, column),
                  (cells::Cell{static_cast<std::uint8_t>(c), span.attribute}))
            << "column " << column;
        ++column;
      }
    }
    for (; column <= 79; ++column) {
      EXPECT_EQ(host.cells.Get(row, column), (cells::Cell{' ', cells::MakeAttribute(12, 1)}))
          << "column " << column;
    }
  }
};

struct SummaryCase {
  std::int16_t count;
  const char* sound;
  const char* summary;
  std::size_t bells;
};

TEST_F(ClosingSummaryTest, WritesTheSummaryDeletesTheMarkerAndEnds) {
  // A count of 0 stands for an aborted run. The fourth value is the number of bells expected.
  const SummaryCase cases[] = {
      {0, "Yes", " Aborted - Files NOT processed!", 3},
      {5, "No", " 5 files successfully processed!", 0},
      {1000, "yes", " 1000 files successfully processed!", 0},  // "yes" is not "Yes"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    routines.calls.clear();
    host.display.bells.clear();
    console.SetColor(15, 1);
    console.ClearScreen();
    program.state.zip_count = c.count;
    program.state.settings.Sound = config::YesNoText(c.sound);
    host.keys.Script({"k"});
    EXPECT_EQ(RunToEnd([&] { control::ClosingSummary(program); }), 0);
    EXPECT_EQ(host.display.bells.size(), c.bells);
    EXPECT_EQ(routines.Names(), (Names{"DeleteMarkerFile RUK.PRO"}));
    // The prompt ended its line on row 23; the four line ends scrolled three rows.
    ExpectSummaryRow(19, c.summary);
    // Rows scrolled in at the bottom are blank in 7 on 0, unlike the 15 on 1 the screen was
    // cleared with.
    for (int row = 22; row <= 24; ++row) {
      EXPECT_EQ(host.Row(row), "");
      EXPECT_EQ(host.Attribute(row, 1), cells::MakeAttribute(7, 0));
    }
    EXPECT_EQ(host.Attribute(25, 1), cells::MakeAttribute(15, 1)) << "row 25 never scrolls";
    EXPECT_EQ(console.Row(), 24);
    EXPECT_EQ(console.Column(), 1);
  }
}

TEST_F(ClosingSummaryTest, FailedDeletionIsShownAndTheSummaryGoesOn) {
  // With no marker to delete, the deletion raises an error. The box takes a second key, and the
  // program still ends with status 0.
  routines.marker_present = false;
  host.keys.Script({"k", "k"});  // the prompt, then the error box
  EXPECT_EQ(RunToEnd([&] { control::ClosingSummary(program); }), 0);
  EXPECT_EQ(host.keys.Pending(), 0u);
  // The box's message line was row 22; the four line ends started behind its text and
  // scrolled two rows.
  EXPECT_EQ(host.Text(20, 52, 27),
            "\xDB"
            "     File not found!"
            "     \xDB");
  // The box's left edge is in column 52 and five blanks follow, so column 58 holds the first
  // letter of the message.
  EXPECT_EQ(host.Attribute(20, 58), cells::MakeAttribute(15, 4));
  EXPECT_EQ(host.Text(19, 54, 22), "* * * * ERROR! * * * *");
  for (int row = 23; row <= 24; ++row) {
    EXPECT_EQ(host.Row(row), "");
    EXPECT_EQ(host.Attribute(row, 1), cells::MakeAttribute(7, 0));
  }
  EXPECT_EQ(console.Row(), 24);
  EXPECT_EQ(console.Column(), 1);
}

TEST_F(ClosingSummaryTest, KeyFiveReportsAbortedThoughArchivesWereFound) {
  // Four archives are found, yet key 5 sets the count to 0, and that is what selects the "Aborted"
  // text.
  routines.counts = {4};
  host.keys.Script({"5", "k"});
  RunToEnd([&] { control::CommandLoop(program); });
  EXPECT_EQ(program.state.zip_count, 0);
  EXPECT_EQ(host.Text(19, 10, 31), " Aborted - Files NOT processed!");
}

TEST_F(ClosingSummaryTest, KeyOneWithoutScanReportsTheLastCount) {
  // The fake hands out one count per collection. Without a scan the archives are collected once,
  // so the summary says 5 and the 2 is not used.
  routines.counts = {5, 2};
  // The third text decides about the scan; "No" leads straight from stamping to the summary.
  program.state.settings = config::SettingsFromTexts({"No", "", "No", "", "", "", "No"});
  host.keys.Script({"1", "k"});
  RunToEnd([&] { control::CommandLoop(program); });
  EXPECT_EQ(routines.Names(),
            (Names{"CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS",
                   "CollectZipFiles", "CurrentDrive", "CurrentDirectory C:",
                   "StampAndComment 5 RUK.PRO", "DeleteMarkerFile RUK.PRO"}));
  EXPECT_EQ(host.Text(19, 10, 32), " 5 files successfully processed!");
  EXPECT_EQ(program.state.start_processing, control::StartProcessing::kYes);
}

struct ScanCase {
  const char* sound;
  std::chrono::seconds key_at;                       // when the summary's key comes
  std::size_t bells;                                 // before the scan, and three at the summary
  std::chrono::milliseconds scan_from, scan_before;  // when the scan pass starts
};

// Follows key 1 through stamping, the pause, the scan and a second collection. The scan still
// works on the first count, 5, while the summary reports the 2 found afterwards.
TEST_F(ClosingSummaryTest, KeyOneWithScanRefreshesAndReportsTheNewCount) {
  const ScanCase cases[] = {
      // A key pressed during the three-second pause ends it and stays for the prompt.
      {"Yes", std::chrono::seconds(1), 4, std::chrono::milliseconds(1000),
       std::chrono::milliseconds(1100)},
      // Without a key the pause lasts its three seconds; no sound unless "Yes".
      {"No", std::chrono::seconds(10), 0, std::chrono::milliseconds(2900),
       std::chrono::milliseconds(3100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound);
    // The routines are made anew for each case, which also drops the ScanArchives of the previous
    // case with its references to variables that no longer exist.
    routines = FakeRoutines{};
    routines.counts = {5, 2};
    program.routines = routines.Make();
    host.display.bells.clear();
    program.state.settings =
        config::SettingsFromTexts({"No", "", "Yes", "No", "No", "No", c.sound});
    const auto start = host.clock.Elapsed();
    std::string status_before_scan;
    std::chrono::nanoseconds scan_started{};
    // Replaces the fake scan to note when it starts and what the status line says at that moment;
    // the redraw after the scan would wipe it. It records its call like the other fakes, so the
    // list of names stays complete.
    program.routines.ScanArchives =
        [&](screen::Console&, screen::CommandLines&, const config::Settings&,
            const std::string& path, const dirsvc::ZipTable&, std::int16_t count,
            std::string_view suffix, process::FailedArchives&, process::InfectedArchives&,
            std::string_view, process::PassWatcher&) {
          routines.calls.push_back(
              {"ScanArchives " + path + " " + std::to_string(count) + " " + std::string(suffix),
               errors::ArmedTrap(), false});
          scan_started = host.clock.Elapsed() - start;
          status_before_scan = host.Text(22, 10, 71);
          EXPECT_EQ(host.Attribute(22, 11), cells::MakeAttribute(14, 1));
          EXPECT_EQ(host.Attribute(22, 79), cells::MakeAttribute(12, 1));
        };
    host.keys.Script({"1"});
    // One timed key serves both waits: at one second it cuts the pause short without being taken,
    // then answers the prompt. At ten seconds the pause has long run out.
    host.keys.TypeAt(start + c.key_at, "k");
    RunToEnd([&] { control::CommandLoop(program); });
    EXPECT_EQ(
        routines.Names(),
        (Names{"CurrentDrive", "CurrentDirectory C:", "DrawMainScreen C:\\ZIPS", "CollectZipFiles",
               "CurrentDrive", "CurrentDirectory C:", "StampAndComment 5 RUK.PRO", "CurrentDrive",
               "CurrentDirectory C:", "ScanArchives C:\\ZIPS 5 \\URK-DIR",
               "DrawMainScreen C:\\ZIPS", "CollectZipFiles", "DeleteMarkerFile RUK.PRO"}));
    // The text has 34 characters, and 37 blanks fill the rest of columns 10 to 80.
    EXPECT_EQ(status_before_scan, " Proceeding with virus SCAN......." + std::string(37, ' '));
    EXPECT_EQ(host.display.bells.size(), c.bells);
    EXPECT_GE(scan_started, c.scan_from);
    EXPECT_LT(scan_started, c.scan_before);
    EXPECT_EQ(host.Text(19, 10, 32), " 2 files successfully processed!");
    EXPECT_EQ(host.keys.Pending(), 0u);
  }
}

struct FailureCase {
  const char* use_scan;
  std::vector<int> stamp_failures, scan_failures;
  const char* summary;
};

TEST_F(ClosingSummaryTest, FailedArchivesAreCountedOnceAndNeverReportedAsSuccess) {
  const FailureCase cases[] = {
      {"Yes", {2, 4}, {4, 5}, " 5 files processed, 3 failed!"},
      {"No", {1}, {}, " 5 files processed, 1 failed!"},
      {"Yes", {}, {3}, " 5 files processed, 1 failed!"},
      {"Yes", {}, {}, " 5 files successfully processed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    routines = FakeRoutines{};
    routines.counts = {5};
    routines.stamp_failures = c.stamp_failures;
    routines.scan_failures = c.scan_failures;
    program.routines = routines.Make();
    // The list lives in the program's state, not in the fakes, so failures of the previous case
    // would be counted again.
    program.state.failed_archives.clear();
    program.state.settings =
        config::SettingsFromTexts({"No", "", c.use_scan, "No", "No", "No", "No"});
    host.keys.Script({"1", "k"});
    RunToEnd([&] { control::CommandLoop(program); });
    ExpectSummaryRow(19, c.summary);
  }
}

struct OutcomeCase {
  std::int16_t count;
  int failed, infected;  // archives the passes report as such
  const char* summary;
};

// The rows 1 to n.
std::vector<int> Rows(int n) {
  std::vector<int> rows;
  for (int row = 1; row <= n; ++row) rows.push_back(row);
  return rows;
}

// The summary may have at most 41 characters: from column 10 it then ends in 50, and the prompt's
// 30 columns end in 80. " 5 files processed, 1 failed, 1 infected!" just fits. With 12 archives
// the same words need 42, so "files" goes; larger counts bring other short forms, down to "inf.".
TEST_F(ClosingSummaryTest, FailuresAndFindingsAreCountedAndTheWordsMakeRoomForThePrompt) {
  const OutcomeCase cases[] = {
      {5, 2, 0, " 5 files processed, 2 failed!"},
      {5, 0, 3, " 5 files processed, 3 infected!"},
      {5, 1, 1, " 5 files processed, 1 failed, 1 infected!"},
      // Longer counts take shorter words, never fewer digits.
      {12, 1, 1, " 12 processed, 1 failed, 1 infected!"},
      {1000, 999, 1000, " 1000 files, 999 failed, 1000 infected!"},
      {32767, 32767, 32767, " 32767 files, 32767 failed, 32767 inf.!"},
      {32767, 0, 32767, " 32767 files processed, 32767 infected!"},
      {32767, 32767, 0, " 32767 files processed, 32767 failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    routines = FakeRoutines{};
    routines.counts = {c.count};
    // Both lists start at row 1, so with one failure and one finding the same archive is in both
    // and is counted under each heading.
    routines.scan_failures = Rows(c.failed);
    routines.scan_findings = Rows(c.infected);
    program.routines = routines.Make();
    program.state.failed_archives.clear();
    program.state.infected_archives.clear();
    program.state.settings = config::SettingsFromTexts({"No", "", "Yes", "No", "No", "No", "No"});
    console.SetColor(15, 1);
    console.ClearScreen();
    host.keys.Script({"1", "k"});
    RunToEnd([&] { control::CommandLoop(program); });
    ExpectSummaryRow(19, c.summary);
    // The prompt never left the row: the next row holds nothing of it.
    EXPECT_EQ(host.Row(20), "");
  }
}

}  // namespace
}  // namespace ruk::testing

/*
 * Drives process::StampAndComment over short archive tables and checks the command lines it
 * issues, the cells it paints, its beeps, its pauses and the archives it reports as failed. The
 * fixture makes the RUK.PRO marker and draws the main screen, then hooks the runner so that the
 * panel is sampled while a program runs. Run passes the shared marker and failed list on, and
 * ExpectPanel reads what the last archive left behind. Log, samples and failed list outlive a
 * call, so looping tests clear what they compare before calling Run again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/file_ops.h"
#include "mainscreen/main_screen.h"
#include "process/passes.h"
#include "tests/process/pass_fixture.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;
using cells::MakeAttribute;

class StampAndCommentTest : public PassTest {
 protected:
  // EXPECT rather than ASSERT, because a fatal assertion returns and a constructor cannot. The
  // marker has to exist before the first Run, which hands it on.
  StampAndCommentTest() {
    EXPECT_TRUE(host::fileops::CreateMarker("RUK.PRO", marker).ok());
    mainscreen::DrawMainScreen(console, settings, "C:\\ZIPS");
    // What the panel shows while each program runs, and how many beeps came before it.
    runner.on_run = [this](const std::string&) {
      // Row 18 holds the stamp value and row 19 the comment value, so a sample reads like
      // "Completed|Working  *".
      during.push_back(Look(18) + "|" + Look(19));
      bells_before.push_back(host.display.bells.size());
    };
  }

  // Columns 32-40 of a value row, marked "*" where they blink in 28 on 1.
  std::string Look(int row) const {
    // Column 32 stands for the whole value: its attribute alone decides the "*".
    const bool working = host.Attribute(row, 32) == MakeAttribute(28, 1);
    return host.Text(row, 32, 9) + (working ? "*" : "");
  }

  // The failed list is not reset here, so a test that runs several cases has to clear it itself.
  void Run(const std::vector<std::string>& names) {
    table = Table(names);
    process::StampAndComment(console, commands, settings, table,
                             static_cast<std::int16_t>(names.size()), "RUK.PRO", marker, failed);
  }

  // The panel as the last archive left it: its name, then the three values.
  void ExpectPanel(const std::string& name, const std::string& stamp, const std::string& comment,
                   const std::string& scan) {
    // Pads to the 19 columns 19-37: DATA.ZIP has 8 characters and gets 11 blanks. A name over 19
    // characters would wrap the unsigned count and make the string constructor throw.
    const std::string expected_name = name + std::string(19 - name.size(), ' ');
    for (int column = 19; column <= 37; ++column) {
      EXPECT_EQ(host.cells.Get(16, column),
                (cells::Cell{
                    static_cast<std::uint8_t>(expected_name[static_cast<std::size_t>(column - 19)]),
                    MakeAttribute(14, 1)}))
          << "row 16 column " << column;
    }
    const std::string values[] = {stamp, comment, scan};
    for (int row = 18; row <= 20; ++row) {
      // Column 31 is a blank margin and the value starts in column 32. "None" becomes 1 + 4
      // characters and 13 blanks, so leftovers of a longer earlier value up to column 48 would
      // show as a mismatch.
      std::string expected = " " + values[static_cast<std::size_t>(row - 18)];
      expected += std::string(18 - expected.size(), ' ');
      for (int column = 31; column <= 48; ++column) {
        EXPECT_EQ(
            host.cells.Get(row, column),
            (cells::Cell{static_cast<std::uint8_t>(expected[static_cast<std::size_t>(column - 31)]),
                         MakeAttribute(12, 1)}))
            << "row " << row << " column " << column;
      }
    }
    EXPECT_EQ(host.Text(22, 11, 16), "Processing files");
    EXPECT_EQ(host.Attribute(22, 11), MakeAttribute(14, 1));
    EXPECT_FALSE(console.CursorVisible());
  }

  // Passed to StampAndComment with the name; the swap test fills it anew for each case, so it
  // matches the file just created.
  host::fileops::MarkerFile marker;
  dirsvc::ZipTable table;
  Lines during;
  // Parallel to during: the same index is the same program run.
  std::vector<std::size_t> bells_before;
};

// The vectors hold one entry per program, two programs for each archive; bells is the total once
// the run is over.
struct SettingsCase {
  const char* add_comment;
  const char* sound;
  const char* use_scan;
  Lines lines;  // for ABCDEFGH.ZIP, then DATA.ZIP
  Lines during;
  std::vector<std::size_t> bells_before;
  std::size_t bells;
  const char* comment_value;
  const char* scan_value;
};

// With a comment, each program has its beep before it starts, hence 1, 2, 3, 4. Without one, PKZIP
// -z still runs, reading NUL, but neither beeps nor shows "Working", hence 1, 1, 2, 2. The third
// sample expects a blank comment row, so the first archive's values must be gone when the second
// begins.
TEST_F(StampAndCommentTest, CommandLinesPanelAndBeepsFollowTheSettings) {
  const std::string working = "Working  *";
  const std::string blank(9, ' ');
  const SettingsCase cases[] = {
      {"Yes",
       "Yes",
       "No",
       {"PKZIP -!a ABCDEFGH.ZIP RUK.PRO > NUL", "PKZIP -z ABCDEFGH.ZIP < NOTE.TXT > NUL",
        "PKZIP -!a DATA.ZIP RUK.PRO > NUL", "PKZIP -z DATA.ZIP < NOTE.TXT > NUL"},
       {working + "|" + blank, "Completed|" + working, working + "|" + blank,
        "Completed|" + working},
       {1, 2, 3, 4},
       4,
       "Completed",
       "Inactive "},
      {"No",
       "Yes",
       "Yes",
       {"PKZIP -!a ABCDEFGH.ZIP RUK.PRO > NUL", "PKZIP -z ABCDEFGH.ZIP < NUL > NUL",
        "PKZIP -!a DATA.ZIP RUK.PRO > NUL", "PKZIP -z DATA.ZIP < NUL > NUL"},
       {working + "|" + blank, "Completed|" + blank, working + "|" + blank, "Completed|" + blank},
       {1, 1, 2, 2},
       2,
       "None",
       "Active   "},
      {"yes",  // any text but "Yes" clears the comment
       "No",
       "",
       {"PKZIP -!a ABCDEFGH.ZIP RUK.PRO > NUL", "PKZIP -z ABCDEFGH.ZIP < NUL > NUL",
        "PKZIP -!a DATA.ZIP RUK.PRO > NUL", "PKZIP -z DATA.ZIP < NUL > NUL"},
       {working + "|" + blank, "Completed|" + blank, working + "|" + blank, "Completed|" + blank},
       {0, 0, 0, 0},
       0,
       "None",
       "Inactive "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.add_comment) + " " + c.sound + " " + c.use_scan);
    log.clear();
    during.clear();
    bells_before.clear();
    host.display.bells.clear();
    settings = config::SettingsFromTexts(
        {c.add_comment, "NOTE.TXT", c.use_scan, "No", "No", "Yes", c.sound});
    Run({"ABCDEFGH.ZIP", "DATA.ZIP"});
    EXPECT_EQ(log, c.lines);
    EXPECT_EQ(during, c.during);
    EXPECT_EQ(bells_before, c.bells_before);
    EXPECT_EQ(host.display.bells.size(), c.bells);
    ExpectPanel("DATA.ZIP", "Completed", c.comment_value, c.scan_value);
    EXPECT_TRUE(failed.empty());
  }
}

// The blank in the name stays as it is: no quotes are added and no alias is substituted.
TEST_F(StampAndCommentTest, CommentFileIsTakenAsStored) {
  settings.AddComment = config::YesNoText("Yes");
  settings.CommentFile = "C:\\NOTES\\ZIP NOTE.TXT";
  Run({"A.ZIP"});
  EXPECT_EQ(log, (Lines{"PKZIP -!a A.ZIP RUK.PRO > NUL",
                        "PKZIP -z A.ZIP < C:\\NOTES\\ZIP NOTE.TXT > NUL"}));
}

// Only a program that could not be run leaves an error line; a nonzero exit status shows in the
// panel alone.
struct FailureCase {
  const char* add_comment;
  std::string failing;  // the line that fails
  int status;           // its exit status, -1: it could not be run
  const char* stamp;
  const char* comment;
  Lines errors;
};

// Failed archives are numbered from 1, so DATA.ZIP after OK.ZIP is 2. The last case shows that a
// failed stamp does not skip the comment step.
TEST_F(StampAndCommentTest, FailedProgramShowsFailedAndTheArchiveCounts) {
  const FailureCase cases[] = {
      {"No", "PKZIP -!a DATA.ZIP RUK.PRO > NUL", 2, "Failed   ", "None", {}},
      {"No", "PKZIP -z DATA.ZIP < NUL > NUL", 1, "Completed", "Failed   ", {}},
      {"Yes", "PKZIP -z DATA.ZIP < NOTE.TXT > NUL", 1, "Completed", "Failed   ", {}},
      {"Yes",
       "PKZIP -!a DATA.ZIP RUK.PRO > NUL",
       -1,
       "Failed   ",
       "Completed",
       {"error 5 running the command PKZIP -!a DATA.ZIP RUK.PRO > NUL"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    log.clear();
    failed.clear();
    settings =
        config::SettingsFromTexts({c.add_comment, "NOTE.TXT", "No", "No", "No", "Yes", "No"});
    // Holds a reference to this pass's case, so it has to be set again on each pass.
    runner.status = [&c](const std::string& line) { return line == c.failing ? c.status : 0; };
    Run({"OK.ZIP", "DATA.ZIP"});
    EXPECT_EQ(failed, (process::FailedArchives{2}));
    ExpectPanel("DATA.ZIP", c.stamp, c.comment, "Inactive ");
    Lines errors;
    for (const auto& entry : log) {
      if (entry.rfind("error", 0) == 0) errors.push_back(entry);
    }
    EXPECT_EQ(errors, c.errors);
  }
}

// The swap happens while A.ZIP's comment runs, after its stamp. A.ZIP therefore succeeds, and
// B.ZIP and C.ZIP must find the change.
TEST_F(StampAndCommentTest, AMarkerSwappedBetweenArchivesIsNeverHandedToPkzip) {
  std::ofstream(tree.Path("secret.txt")) << "the secret";
  const std::string marker_path = Zips("RUK.PRO");
  struct SwapCase {
    const char* what;
    std::function<void()> swap;
    const char* why;  // the status line from column 28
  };
  const SwapCase cases[] = {
      {"a link renamed over it",
       [&] {
         // The link target is relative to the directory holding the link, so it leads one level up
         // to secret.txt. The rename then replaces the marker in one step.
         ASSERT_EQ(symlink("../secret.txt", Zips("LINK").c_str()), 0);
         ASSERT_EQ(rename(Zips("LINK").c_str(), marker_path.c_str()), 0);
       },
       "RUK.PRO is not the file RUK made, not stamped"},
      {"another empty file in its place",
       [&] {
         std::ofstream(Zips("NEW")).close();
         ASSERT_EQ(rename(Zips("NEW").c_str(), marker_path.c_str()), 0);
       },
       "RUK.PRO is not the file RUK made, not stamped"},
      {"renamed to another letter case",
       [&] { ASSERT_EQ(rename(marker_path.c_str(), Zips("ruk.pro").c_str()), 0); },
       "RUK.PRO is not there, not stamped"},
  };
  for (const SwapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The letter-case swap leaves ruk.pro behind, so both names are cleared; removing a missing
    // file is no error.
    std::filesystem::remove(marker_path);
    std::filesystem::remove(Zips("ruk.pro"));
    ASSERT_TRUE(host::fileops::CreateMarker("RUK.PRO", marker).ok());
    mainscreen::DrawMainScreen(console, settings, "C:\\ZIPS");
    log.clear();
    failed.clear();
    // Replaces the fixture's sampling hook, so during and bells_before stay empty in this test.
    runner.on_run = [&c](const std::string& line) {
      if (line == "PKZIP -z A.ZIP < NUL > NUL") c.swap();
    };
    Run({"A.ZIP", "B.ZIP", "C.ZIP"});
    // No -!a line for B.ZIP or C.ZIP, yet their comments are still cleared.
    EXPECT_EQ(log, (Lines{"PKZIP -!a A.ZIP RUK.PRO > NUL", "PKZIP -z A.ZIP < NUL > NUL",
                          "PKZIP -z B.ZIP < NUL > NUL", "PKZIP -z C.ZIP < NUL > NUL"}));
    EXPECT_EQ(failed, (process::FailedArchives{2, 3}));
    ExpectPanel("C.ZIP", "Failed   ", "None", "Active   ");
    const std::string why = c.why;
    // Covers columns 28-79. The 45-character message is followed by 7 blanks, so remains of a
    // longer text would be caught.
    EXPECT_EQ(host.Text(22, 28, 52), why + std::string(52 - why.size(), ' '));
    for (int column = 28; column < 28 + static_cast<int>(why.size()); ++column) {
      EXPECT_EQ(host.Attribute(22, column), MakeAttribute(12, 1)) << "column " << column;
    }
  }
}

TEST_F(StampAndCommentTest, EachArchivePausesASecondAndAKeyShortensItAndStaysQueued) {
  const auto start = host.clock.Elapsed();
  Run({"A.ZIP", "B.ZIP", "C.ZIP"});
  // Three pauses of a second each, with 100 ms of slack on either side.
  EXPECT_GE(host.clock.Elapsed() - start, std::chrono::milliseconds(2900));
  EXPECT_LT(host.clock.Elapsed() - start, std::chrono::milliseconds(3100));

  const auto second = host.clock.Elapsed();
  // Expected total is 0.3 s for the shortened pause plus 1 s for the full one, 1.3 s in all.
  host.keys.TypeAt(second + std::chrono::milliseconds(300), "k");
  Run({"A.ZIP", "B.ZIP"});
  // The key ended the first pause at once; keys already queued do not end the second.
  EXPECT_GE(host.clock.Elapsed() - second, std::chrono::milliseconds(1200));
  EXPECT_LT(host.clock.Elapsed() - second, std::chrono::milliseconds(1400));
  EXPECT_EQ(console.Keys().Queued(), 1u);
}

// With a count of zero the status line is still written, but no program runs and the value row
// stays blank.
TEST_F(StampAndCommentTest, EmptyTableWritesOnlyTheStatus) {
  Run({});
  EXPECT_EQ(log, Lines{});
  EXPECT_EQ(host.Text(22, 11, 16), "Processing files");
  EXPECT_EQ(host.Text(18, 32, 9), std::string(9, ' '));
}

}  // namespace
}  // namespace ruk::testing

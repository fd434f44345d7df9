/*
 * Drives the walk over one extracted tree directly, without the archive table or the extraction.
 * Each test builds the tree on the temporary drive with Make and calls Scan, and the log then
 * shows scans, listings and raised errors in the order they happened. Subdirectories are scanned,
 * emptied and removed before the directory that holds them, so a listing that still names a
 * subdirectory means its removal failed. The outcome carries the scans' results out of the walk
 * and is cleared between the rounds of a test that reads it in a loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process/passes.h"
#include "tests/process/pass_fixture.h"
#include "tests/support/as_nobody.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;

// Keeps the outcome beside the fixture's drive, screen and log, so that a test can look at all of
// them after the walk.
class ScanTreeTest : public PassTest {
 protected:
  // Entries are paths below the work directory, and one that ends in "/" becomes a directory. They
  // must not be empty, because the last character is read without a check. A walk that succeeds
  // removes the tree, so loops call this again in every round.
  void Make(const std::vector<std::string>& entries) {
    tree.Dir("ZIPS/URK-DIR");
    for (const auto& entry : entries) {
      if (entry.back() == '/') {
        tree.Dir("ZIPS/URK-DIR/" + entry);
      } else {
        tree.File("ZIPS/URK-DIR/" + entry, "data");
      }
    }
  }
  void Scan(std::string_view archive = "A.ZIP") {
    process::ScanTree(console, commands, settings, "C:\\ZIPS\\URK-DIR", archive, outcome);
  }
  process::TreeOutcome outcome;
};

TEST_F(ScanTreeTest, WorkedExampleScansChildrenFirstAndEachDirectorySeesOnlyItsOwnFiles) {
  // Only "Yes" for all files and "No" for no report add an option here, /A and /REPORT. The second
  // setting is a negative one, so its "No" is what asks for the report.
  settings.ScanAllFiles = config::YesNoText("Yes");
  settings.NoMemoryCheck = config::YesNoText("No");
  settings.NoReport = config::YesNoText("No");
  Make({"A.TXT", "SUB/", "SUB/C.DOC", "B.EXE"});
  Scan();
  // SUB is gone by the time the work directory is scanned, so the second listing shows A.TXT and
  // B.EXE alone and C.DOC is not scanned twice.
  EXPECT_EQ(log, (Lines{
                     "SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE /A  /REPORT C:\\ZIPS\\VIRUS.RPT",
                     "  sees C.DOC",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE /A  /REPORT C:\\ZIPS\\VIRUS.RPT",
                     "  sees A.TXT B.EXE",
                 }));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(tree.Exists("ZIPS"));
}

// The walk goes down before it goes on: R inside P, then P, then its neighbour Q, and the work
// directory last.
TEST_F(ScanTreeTest, NestedDirectoriesInDirectoryOrderThenTheWorkDirectory) {
  Make({"P/", "P/R/", "P/R/r.txt", "P/p.txt", "Q/", "Q/q.txt", "top.txt"});
  Scan();
  EXPECT_EQ(log, (Lines{
                     "SCAN C:\\ZIPS\\URK-DIR\\P\\R /NOPAUSE",
                     "  sees r.txt",
                     "SCAN C:\\ZIPS\\URK-DIR\\P /NOPAUSE",
                     "  sees p.txt",
                     "SCAN C:\\ZIPS\\URK-DIR\\Q /NOPAUSE",
                     "  sees q.txt",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees top.txt",
                 }));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

// Once SUB is removed no file is left to match *.*, so the delete raises error 53. This error does
// not stop the walk, and the empty directory is still removed.
TEST_F(ScanTreeTest, DirectoryHoldingOnlyASubdirectoryShowsFileNotFoundThenIsRemoved) {
  Make({"SUB/", "SUB/C.DOC"});
  Scan();
  EXPECT_EQ(log, (Lines{
                     "SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE",
                     "  sees C.DOC",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees",
                     "error 53 deleting C:\\ZIPS\\URK-DIR\\*.*",
                 }));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

// Covers a name of one character, one that fills all 12 and one in lower case. Blanks kept from a
// fixed-width name would show in the paths, and a changed case would show in the third one.
TEST_F(ScanTreeTest, NamesOfEveryLengthAreWalkedWithoutBlanks) {
  Make({"A/", "A/x", "ABCDEFGH.IJK/", "ABCDEFGH.IJK/y", "lower.d/", "lower.d/z"});
  Scan();
  EXPECT_EQ(log, (Lines{
                     "SCAN C:\\ZIPS\\URK-DIR\\A /NOPAUSE",
                     "  sees x",
                     "SCAN C:\\ZIPS\\URK-DIR\\ABCDEFGH.IJK /NOPAUSE",
                     "  sees y",
                     "SCAN C:\\ZIPS\\URK-DIR\\lower.d /NOPAUSE",
                     "  sees z",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees",
                     "error 53 deleting C:\\ZIPS\\URK-DIR\\*.*",
                 }));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

// One row of settings, and the exact tail of the command line they must give, blanks included.
struct OptionCase {
  const char* scan_all_files;
  const char* no_memory_check;
  const char* no_report;
  const char* options;  // after "SCAN C:\ZIPS\URK-DIR"
};

TEST_F(ScanTreeTest, OptionsAreAddedPieceByPieceWithTheirOwnBlanks) {
  // The pieces are " /A ", " /NOMEM " and " /REPORT ...", so two of them in a row leave two blanks
  // between them, and a line that ends with /NOMEM keeps its last blank. The row with "yes", "YES"
  // and "no" adds nothing: only the exact spellings "Yes" and "No" count.
  const OptionCase cases[] = {
      {"Yes", "Yes", "No", " /NOPAUSE /A  /NOMEM  /REPORT C:\\ZIPS\\VIRUS.RPT"},
      {"No", "No", "Yes", " /NOPAUSE"},
      {"Yes", "Yes", "Yes", " /NOPAUSE /A  /NOMEM "},
      {"Yes", "No", "No", " /NOPAUSE /A  /REPORT C:\\ZIPS\\VIRUS.RPT"},
      {"No", "Yes", "No", " /NOPAUSE /NOMEM  /REPORT C:\\ZIPS\\VIRUS.RPT"},
      {"", "", "", " /NOPAUSE"},
      {"yes", "YES", "no", " /NOPAUSE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    log.clear();
    settings.ScanAllFiles = config::YesNoText(c.scan_all_files);
    settings.NoMemoryCheck = config::YesNoText(c.no_memory_check);
    settings.NoReport = config::YesNoText(c.no_report);
    Make({"F.COM"});
    Scan();
    EXPECT_EQ(log, (Lines{std::string("SCAN C:\\ZIPS\\URK-DIR") + c.options, "  sees F.COM"}));
  }
}

TEST_F(ScanTreeTest, AtTheRootOfTheDriveThePathsHaveOneBackslash) {
  settings.NoReport = config::YesNoText("No");
  tree.Cd("");
  tree.Dir("URK-DIR");
  tree.File("URK-DIR/F.COM");
  // The report goes into the directory that holds the work directory. Here that is the root, so
  // the path must be C:\VIRUS.RPT with a single backslash.
  process::ScanTree(console, commands, settings, "C:\\URK-DIR", "A.ZIP", outcome);
  EXPECT_EQ(log, (Lines{"SCAN C:\\URK-DIR /NOPAUSE /REPORT C:\\VIRUS.RPT", "  sees F.COM"}));
  EXPECT_FALSE(tree.Exists("URK-DIR"));
}

// A work directory that is not there is no error: nothing is run and nothing is raised.
TEST_F(ScanTreeTest, NoWorkDirectoryRunsNothing) {
  Scan();
  EXPECT_EQ(log, Lines{});
}

// One read-only file at the bottom is followed up the tree. DEEP cannot be removed, so SUB has no
// files to delete (53) and is not empty (75), and the work directory fails in the same way after
// A.TXT has been deleted. Every directory is still scanned.
TEST_F(ScanTreeTest, ReadOnlyFileKeepsItsDirectoryAndEveryOneAbove) {
  Make({"A.TXT", "SUB/", "SUB/DEEP/", "SUB/DEEP/X.TXT"});
  tree.File("ZIPS/URK-DIR/SUB/DEEP/RO.TXT", "data", 0444);
  Scan();
  EXPECT_EQ(log, (Lines{
                     "SCAN C:\\ZIPS\\URK-DIR\\SUB\\DEEP /NOPAUSE",
                     "  sees RO.TXT X.TXT",
                     "error 75 deleting C:\\ZIPS\\URK-DIR\\SUB\\DEEP\\RO.TXT",
                     "error 75 removing C:\\ZIPS\\URK-DIR\\SUB\\DEEP",
                     "SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE",
                     "  sees DEEP/ DEEP/RO.TXT DEEP/X.TXT",
                     "error 53 deleting C:\\ZIPS\\URK-DIR\\SUB\\*.*",
                     "error 75 removing C:\\ZIPS\\URK-DIR\\SUB",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees A.TXT SUB/ SUB/DEEP/ SUB/DEEP/RO.TXT SUB/DEEP/X.TXT",
                     "error 75 removing C:\\ZIPS\\URK-DIR",
                 }));
  // X.TXT stays although it could be deleted, because the delete in DEEP ended at RO.TXT, which
  // comes first by name.
  EXPECT_EQ(Listing(Zips("URK-DIR")),
            (Lines{"SUB/", "SUB/DEEP/", "SUB/DEEP/RO.TXT", "SUB/DEEP/X.TXT"}));
}

// Directories extracted without write permission are emptied and removed like any other, also
// for an owner who is not root.
TEST_F(ScanTreeTest, ReadOnlyDirectoriesAreEmptiedAndRemovedByTheirOwner) {
  // Root passes over permission bits, so the walk has to run as another user to meet them, and
  // only root can hand the tree to that user.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  Make({"A.TXT", "RO/", "RO/INNER/", "RO/INNER/X.TXT", "RO/Y.TXT"});
  GiveToNobody(tree.Path("ZIPS"));
  // The other user has to be able to pass through the root of the temporary tree to reach ZIPS.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  for (const char* directory : {"ZIPS/URK-DIR/RO/INNER", "ZIPS/URK-DIR/RO"}) {
    // Mode 0555 stops even the owner from deleting entries in the directory, so the walk can empty
    // it only after giving itself write permission.
    ASSERT_EQ(chmod(tree.Path(directory).c_str(), 0555), 0);
  }
  // The log and the outcome are read inside the call and reduced to a number: 1 for a raised
  // error, 2 for an incomplete scan, 0 when neither happened.
  const int status = AsNobody([&] {
    Scan();
    for (const auto& line : log) {
      if (line.starts_with("error")) return 1;
    }
    return outcome.not_fully_scanned ? 2 : 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

// One pair of exit statuses, with the outcome and the screen line they must give.
struct StatusCase {
  int sub_status, top_status;  // SCAN's exit status in SUB and in the work directory
  bool not_fully_scanned, found;
  const char* sub_line;  // the pass's line after SUB's scan, "" for none
};

TEST_F(ScanTreeTest, EachScansStatusIsKeptAndAnIncompleteScanIsSaidRightAfterIt) {
  // Status 1 is a finding, 2 an incomplete scan and 3 both at once; 130 is 128 + 2, as a shell
  // reports a program ended by signal 2. The row {2, 1} shows that the directories add up: the
  // later finding does not wipe out the earlier incomplete scan.
  const StatusCase cases[] = {
      {0, 0, false, false, ""},
      {1, 0, false, true, ""},
      {0, 1, false, true, ""},
      {2, 0, true, false, "SCAN could not fully scan C:\\ZIPS\\URK-DIR\\SUB of EVIL.ZIP"},
      {3, 0, true, true, "SCAN could not fully scan C:\\ZIPS\\URK-DIR\\SUB of EVIL.ZIP"},
      {2, 1, true, true, "SCAN could not fully scan C:\\ZIPS\\URK-DIR\\SUB of EVIL.ZIP"},
      {130, 0, true, false,
       "SCAN was ended by a signal: C:\\ZIPS\\URK-DIR\\SUB of EVIL.ZIP not fully scanned"},
      {-1, 0, true, false, "SCAN could not be run: C:\\ZIPS\\URK-DIR\\SUB of EVIL.ZIP not scanned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sub_status) + " " + std::to_string(c.top_status));
    log.clear();
    outcome = {};
    // Sets a known colour to compare with after the walk, and clears the screen so that the walk's
    // line lands on row 1.
    console.SetColor(7, 0);
    console.ClearScreen();
    runner.status = [&c](const std::string& line) {
      return line.find("\\SUB ") != std::string::npos ? c.sub_status : c.top_status;
    };
    Make({"T.COM", "SUB/", "SUB/S.COM"});
    Scan("EVIL.ZIP");
    EXPECT_EQ(outcome.not_fully_scanned, c.not_fully_scanned);
    EXPECT_EQ(outcome.found, c.found);
    // Whatever SCAN answered, the walk went on: both scanned, the tree removed.
    Lines expected{"SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE", "  sees S.COM"};
    // Even when SCAN could not be run, its error comes after SUB's listing and the walk goes on to
    // the work directory.
    if (c.sub_status < 0) expected.push_back("error 5 running the command " + expected.front());
    expected.insert(expected.end(), {"SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "  sees T.COM"});
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
    const std::string line = c.sub_line;
    EXPECT_EQ(host.Row(1), line);
    for (int column = 1; column <= static_cast<int>(line.size()); ++column) {
      EXPECT_EQ(host.Attribute(1, column), cells::MakeAttribute(12, 0)) << "column " << column;
    }
    EXPECT_EQ(host.Row(2), "") << "one line at most";
    EXPECT_EQ(console.Foreground(), 7) << "the colours after the line are as before it";
  }
}

TEST_F(ScanTreeTest, EveryScanIsToldTheArchiveAndItsDosDirectoryForItsLineOnly) {
  Make({"SUB/", "SUB/S.COM", "T.COM"});
  commands.SetCommandVariable("RUK_OTHER", "kept");
  Scan("MY~ABCDE.ZIP");
  // The order of the settings is not part of what is checked, so both sides are compared sorted.
  const auto sorted = [](host::CommandEnvironment environment) {
    std::sort(environment.begin(), environment.end());
    return environment;
  };
  ASSERT_EQ(runner.environments.size(), 2u);
  EXPECT_EQ(sorted(runner.environments[0]),
            (host::CommandEnvironment{"RUK_OTHER=kept", "RUK_SCAN_ARCHIVE=MY~ABCDE.ZIP",
                                      "RUK_SCAN_DIRECTORY=C:\\ZIPS\\URK-DIR\\SUB"}));
  EXPECT_EQ(sorted(runner.environments[1]),
            (host::CommandEnvironment{"RUK_OTHER=kept", "RUK_SCAN_ARCHIVE=MY~ABCDE.ZIP",
                                      "RUK_SCAN_DIRECTORY=C:\\ZIPS\\URK-DIR"}));
  // A command run after the walk gets RUK_OTHER alone: the two scan settings lasted only for their
  // own lines, while the variable set before the walk stays.
  commands.RunCommand("PKZIP -z A.ZIP < NUL > NUL");
  EXPECT_EQ(runner.environments.back(), host::CommandEnvironment{"RUK_OTHER=kept"});
}

}  // namespace
}  // namespace ruk::testing

/*
 * Runs the whole scan pass over small tables of archives and checks three results together: the
 * command lines in the shared log, the rows and colours on the fake screen, and what is left on
 * the temporary drive. The entries and exit statuses for each archive are set on the recording
 * runner first, then Run drives the pass, which fills `failed` and `infected` with row numbers
 * counted from 1. A key has to be supplied before a pass that runs to its end, because its closing
 * prompt waits for one. The screen helpers work from the first row of an archive's block, so the
 * checks of later rows are offsets from it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/traps.h"
#include "errors/errors.h"
#include "host/abandoned_tree.h"
#include "process/passes.h"
#include "tests/process/pass_fixture.h"

namespace ruk::testing {
namespace {

using Lines = std::vector<std::string>;
using cells::MakeAttribute;

// Adds to the pass fixture a count of bells per program run and helpers that know the layout of
// the pass's screen log.
class ScanArchivesTest : public PassTest {
 protected:
  // Notes how many bells had sounded when each program started, which places a beep between two
  // runs. A test that sets its own on_run replaces this hook, and `bells_before` then stays empty.
  ScanArchivesTest() {
    runner.on_run = [this](const std::string&) {
      bells_before.push_back(host.display.bells.size());
    };
  }

  // The count handed to the pass is the number of names, so the whole table is walked. `path` has
  // to agree with the drive's current directory: a test that passes "C:\" moves there first.
  void Run(const std::vector<std::string>& names, const std::string& path = "C:\\ZIPS") {
    const auto table = Table(names);
    process::ScanArchives(console, commands, settings, path, table,
                          static_cast<std::int16_t>(names.size()), "\\URK-DIR", failed, infected);
  }

  // `text` from column 1 of `row` in one colour, the rest of the row blank.
  void ExpectLine(int row, const std::string& text, std::uint8_t attribute) {
    // The text comparison covers the whole row, so anything left over to the right of `text` fails
    // here. The colour is checked only under the text itself.
    EXPECT_EQ(host.Row(row), text) << "row " << row;
    for (int column = 1; column <= static_cast<int>(text.size()); ++column) {
      EXPECT_EQ(host.Attribute(row, column), attribute) << "row " << row << " column " << column;
    }
  }

  void ExpectSeparator(int row) { ExpectLine(row, std::string(79, '\xFE'), MakeAttribute(9, 0)); }

  // The block of one archive from `row`: an empty line, a separator, the name line, a
  // separator and an empty line.
  void ExpectBlock(int row, const std::string& stored_name) {
    // `stored_name` must be filled to 12 characters: the label with its blank takes columns 1 to
    // 22 and the name columns 23 to 34, which makes the 34 compared below. A block is five rows
    // high, so one that starts at row 8 is followed by the next at 13, or at 14 when a notice line
    // stands between them.
    EXPECT_EQ(host.Row(row), "");
    ExpectSeparator(row + 1);
    EXPECT_EQ(host.Text(row + 2, 1, 34), "UNZIP'ing & SCANning: " + stored_name);
    EXPECT_EQ(host.Attribute(row + 2, 1), MakeAttribute(28, 0));
    EXPECT_EQ(host.Attribute(row + 2, 22), MakeAttribute(28, 0));
    for (int column = 23; column <= 34; ++column) {
      EXPECT_EQ(host.Attribute(row + 2, column), MakeAttribute(15, 0)) << "column " << column;
    }
    ExpectSeparator(row + 3);
    EXPECT_EQ(host.Row(row + 4), "");
  }

  // The closing lines from `row`, the prompt on the sixth.
  void ExpectClosing(int row) {
    EXPECT_EQ(host.Row(row), "");
    EXPECT_EQ(host.Row(row + 1), "");
    ExpectSeparator(row + 2);
    // The 28 blanks put the text at column 29, where its colour is checked. In the prompt below,
    // 31 blanks put the opening mark at column 32, the words at 34 to 44 and the closing mark at
    // 46.
    EXPECT_EQ(host.Row(row + 3), std::string(28, ' ') + "Virus SCAN completed!");
    EXPECT_EQ(host.Attribute(row + 3, 29), MakeAttribute(12, 0));
    ExpectSeparator(row + 4);
    EXPECT_EQ(host.Row(row + 5), "");
    EXPECT_EQ(host.Row(row + 6), std::string(31, ' ') + "\xAF Hit Any Key \xAE");
    EXPECT_EQ(host.Attribute(row + 6, 32), MakeAttribute(28, 0));
    EXPECT_EQ(host.Attribute(row + 6, 34), MakeAttribute(15, 0));
    EXPECT_EQ(host.Attribute(row + 6, 46), MakeAttribute(28, 0));
  }

  // The first row that starts with `start` (0 when none): the log scrolls once it is full.
  int RowOf(const std::string& start) const {
    // Searches from the top, so the first match wins. Callers subtract 2 to get from an archive's
    // name line to the first row of its block; a line that is not found therefore gives -2, which
    // the ASSERT_GT checks in some tests catch before any row is read.
    for (int row = 1; row <= 25; ++row) {
      if (host.Row(row).rfind(start, 0) == 0) return row;
    }
    return 0;
  }

  // One entry for each program run, in the order of the log's command lines.
  std::vector<std::size_t> bells_before;
};

TEST_F(ScanArchivesTest, OneArchiveIsExtractedBeepedScannedAndRemoved) {
  settings.Sound = config::YesNoText("Yes");
  runner.archives["DATA.ZIP"] = {"F.COM"};
  host.keys.Type("k");  // typed ahead: ends the closing wait at once
  Run({"DATA.ZIP"});
  EXPECT_EQ(log, (Lines{"PKUNZIP -dq DATA.ZIP C:\\ZIPS\\URK-DIR > NUL",
                        "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "  sees F.COM"}));
  // No bell before PKUNZIP and one before SCAN: the beep comes after the extraction and before the
  // scan.
  EXPECT_EQ(bells_before, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(host.display.bells.size(), 1u);
  // The closing wait took the key typed ahead, so none is left for whatever reads keys next.
  EXPECT_EQ(console.Keys().Queued(), 0u);
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(failed.empty());

  EXPECT_EQ(host.Text(2, 8, 24), "  RUK - Kestrana  v2.0  ") << "the title bar";
  EXPECT_EQ(host.Row(6), "Performing virus SCAN on 1 .ZIP files.....");
  EXPECT_EQ(host.Attribute(6, 1), MakeAttribute(15, 0));
  EXPECT_EQ(host.Attribute(6, 26), MakeAttribute(12, 0));
  EXPECT_EQ(host.Attribute(6, 28), MakeAttribute(15, 0));
  EXPECT_EQ(host.Row(7), "");
  ExpectBlock(8, "DATA.ZIP    ");
  // 13 is 8 + 5: the closing lines start right below the only block.
  ExpectClosing(13);
}

// The pass's scanning service could not be started: said once, before the first archive.
TEST_F(ScanArchivesTest, AServiceThatCouldNotStartIsSaidOnceBeforeTheArchives) {
  runner.archives["A.ZIP"] = {"F.COM"};
  runner.archives["B.ZIP"] = {"G.COM"};
  host.keys.Script({"k"});
  const auto table = Table({"A.ZIP", "B.ZIP"});
  // The last argument is the reason the service did not start. It appears in brackets in the
  // notice, and the pass still handles both archives.
  process::ScanArchives(console, commands, settings, "C:\\ZIPS", table, 2, "\\URK-DIR", failed,
                        infected, "no room");
  const std::string said =
      "The scanning service could not start (no room): SCAN loads the signatures itself";
  const int row = RowOf("The scanning service");
  ASSERT_GT(row, 0);
  EXPECT_EQ(host.Row(row - 1), "");
  EXPECT_EQ(host.Row(row - 2), "Performing virus SCAN on 2 .ZIP files.....");
  ExpectLine(row, said, MakeAttribute(12, 0));
  // The notice takes one row and the first block starts directly below it, its own empty line
  // being the gap. The second block follows five rows later.
  ExpectBlock(row + 1, "A.ZIP       ");
  ExpectBlock(row + 6, "B.ZIP       ");
  for (int later = row + 1; later <= 25; ++later) {
    EXPECT_EQ(host.Row(later).find("scanning service"), std::string::npos) << "once";
  }
  EXPECT_TRUE(failed.empty());
}

// The second name fills all 12 characters of the name column, so no blank pads it. Its archive
// holds files only inside DIR, so once DIR is scanned and gone the work directory has nothing to
// match *.*: error 53 is raised and the directory is removed all the same.
TEST_F(ScanArchivesTest, ArchivesInTableOrderWithoutSoundWithoutBeeps) {
  runner.archives["B.ZIP"] = {"B.TXT"};
  runner.archives["ABCDEFGH.ZIP"] = {"DIR/", "DIR/X.EXE"};
  host.keys.Script({"k"});
  Run({"B.ZIP", "ABCDEFGH.ZIP"});
  EXPECT_EQ(log,
            (Lines{"PKUNZIP -dq B.ZIP C:\\ZIPS\\URK-DIR > NUL", "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                   "  sees B.TXT", "PKUNZIP -dq ABCDEFGH.ZIP C:\\ZIPS\\URK-DIR > NUL",
                   "SCAN C:\\ZIPS\\URK-DIR\\DIR /NOPAUSE", "  sees X.EXE",
                   "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "  sees",
                   "error 53 deleting C:\\ZIPS\\URK-DIR\\*.*"}));
  EXPECT_TRUE(host.display.bells.empty());
  EXPECT_EQ(host.keys.Pending(), 0u);
  ExpectBlock(8, "B.ZIP       ");
  ExpectBlock(13, "ABCDEFGH.ZIP");
  ExpectClosing(18);
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

// The path "C:\" already ends with a backslash and the work directory's name begins with one.
// Joining them as they are would give C:\\URK-DIR, so one of the two has to go.
TEST_F(ScanArchivesTest, AtTheRootOfTheDriveTheWorkDirectoryHasOneBackslash) {
  tree.Cd("");
  runner.archives["A.ZIP"] = {"F.COM"};
  host.keys.Type("k");
  Run({"A.ZIP"}, "C:\\");
  EXPECT_EQ(log, (Lines{"PKUNZIP -dq A.ZIP C:\\URK-DIR > NUL", "SCAN C:\\URK-DIR /NOPAUSE",
                        "  sees F.COM"}));
  EXPECT_FALSE(tree.Exists("URK-DIR"));
}

// Covers a PKUNZIP that exits with 1 and one that could not be run. In both rounds PART.COM is in
// the work directory, so what did come out is scanned, the archive is counted as failed and the
// next one is handled normally.
TEST_F(ScanArchivesTest, IncompleteExtractionIsSaidScannedAndCounted) {
  for (const int status : {1, -1}) {
    SCOPED_TRACE(status);
    log.clear();
    failed.clear();
    runner.archives["BAD.ZIP"] = {"PART.COM"};
    runner.archives["GOOD.ZIP"] = {"G.COM"};
    runner.status = [status](const std::string& line) {
      return line.rfind("PKUNZIP -dq BAD.ZIP", 0) == 0 ? status : 0;
    };
    host.keys.Type("k");
    Run({"BAD.ZIP", "GOOD.ZIP"});
    Lines expected{"PKUNZIP -dq BAD.ZIP C:\\ZIPS\\URK-DIR > NUL"};
    // The only difference between the rounds: a line that could not be run also raises error 5,
    // logged with the full command line and ahead of the scan.
    if (status < 0) expected.push_back("error 5 running the command " + expected.back());
    for (const char* line : {"SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "  sees PART.COM",
                             "PKUNZIP -dq GOOD.ZIP C:\\ZIPS\\URK-DIR > NUL",
                             "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "  sees G.COM"}) {
      expected.push_back(line);
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(failed, (process::FailedArchives{1}));
    // The row is looked up, not fixed, because the log may have scrolled. The notice stands at
    // block + 5, which moves GOOD.ZIP's block to block + 6 and the closing lines to block + 11.
    const int block = RowOf("UNZIP'ing & SCANning: BAD.ZIP") - 2;
    ExpectBlock(block, "BAD.ZIP     ");
    ExpectLine(block + 5, "PKUNZIP could not extract all of BAD.ZIP: not fully scanned",
               MakeAttribute(12, 0));
    ExpectBlock(block + 6, "GOOD.ZIP    ");
    ExpectClosing(block + 11);
    EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  }
}

// A work directory the pass did not make may hold someone's files, or be a link to another place.
// Extracting into it would mix them with the archive's files, and the cleaning after the scan
// would delete them, so each archive is refused and counted as failed.
TEST_F(ScanArchivesTest, WorkDirectoryThatWasThereBeforeIsNeverTouched) {
  tree.Dir("CANARY");
  tree.File("CANARY/KEEP.TXT", "mine");
  const std::vector<std::function<void()>> befores = {
      [this] {
        tree.Dir("ZIPS/URK-DIR/OLD");
        tree.File("ZIPS/URK-DIR/MINE.TXT", "mine");
      },
      [this] { std::filesystem::create_directory_symlink(tree.Path("CANARY"), Zips("URK-DIR")); },
  };
  for (const auto& before : befores) {
    log.clear();
    failed.clear();
    // Clears the work directory of the round before. For a symbolic link, remove_all takes away
    // the link and not the directory it points to.
    std::filesystem::remove_all(Zips("URK-DIR"));
    before();
    const Lines listing_before = Listing(Zips("URK-DIR"));
    runner.archives["A.ZIP"] = {"A.COM"};
    runner.archives["B.ZIP"] = {"B.COM"};
    host.keys.Type("k");
    Run({"A.ZIP", "B.ZIP"});
    EXPECT_EQ(log, Lines{}) << "nothing extracted, scanned or deleted";
    EXPECT_EQ(failed, (process::FailedArchives{1, 2}));
    const int block = RowOf("UNZIP'ing & SCANning: A.ZIP") - 2;
    ExpectBlock(block, "A.ZIP       ");
    ExpectLine(block + 5, "URK-DIR was here before this run: A.ZIP not scanned",
               MakeAttribute(12, 0));
    ExpectBlock(block + 6, "B.ZIP       ");
    ExpectLine(block + 11, "URK-DIR was here before this run: B.ZIP not scanned",
               MakeAttribute(12, 0));
    // The listing was taken before the pass, so this also catches files that were added. The next
    // check looks at the link's target directly.
    EXPECT_EQ(Listing(Zips("URK-DIR")), listing_before);
    EXPECT_EQ(Listing(tree.Path("CANARY")), Lines{"KEEP.TXT"});
  }
}

TEST_F(ScanArchivesTest, RemainsOfAReadOnlyFileAreBoxedThenRemovedSoTheNextArchiveStartsEmpty) {
  // The general trap's boxes, each waiting for its key, over the log.
  Lines boxes;
  // Replaces the fixture's logging with the real trap, so each raised error draws a box and takes
  // a key. Resuming with kContinue lets the walk go on after each box.
  errors::SetDispatcher([&](const errors::Failure& failure) {
    log.push_back("error " + std::to_string(failure.number));
    control::ErrorTrap(console, failure.number);
    boxes.push_back(host.Text(22, 53, 24));
    return errors::Resume::kContinue;
  });
  runner.archives["RO.ZIP"] = {"A.TXT", "SUB/", "!SUB/RO.TXT", "SUB/X.TXT"};
  runner.archives["NEXT.ZIP"] = {"N.COM"};
  // Three keys for the three boxes and one for the closing prompt. An extra box would take "end"
  // and leave the prompt without a key.
  host.keys.Script({"1", "2", "3", "end"});
  Run({"RO.ZIP", "NEXT.ZIP"});
  // One read-only file causes all three errors: RO.TXT cannot be deleted, so SUB is not empty, so
  // URK-DIR is not empty either. X.TXT is still seen afterwards because deleting in SUB stopped at
  // RO.TXT. The remains are then removed without a further box, and RO.ZIP does not count as
  // failed.
  EXPECT_EQ(log, (Lines{
                     "PKUNZIP -dq RO.ZIP C:\\ZIPS\\URK-DIR > NUL",
                     "SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE",
                     "  sees RO.TXT X.TXT",
                     "error 75",  // deleting RO.TXT
                     "error 75",  // removing SUB
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees A.TXT SUB/ SUB/RO.TXT SUB/X.TXT",
                     "error 75",  // removing URK-DIR
                     // The remains are gone: the next archive sees only its own files.
                     "PKUNZIP -dq NEXT.ZIP C:\\ZIPS\\URK-DIR > NUL",
                     "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE",
                     "  sees N.COM",
                 }));
  EXPECT_EQ(boxes, Lines(3, "  Path/file access error"));
  EXPECT_EQ(host.keys.Pending(), 0u) << "each box and the closing prompt took one key";
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(failed.empty());
}

// The archive a line's program was told it works for ("" for none).
std::string ArchiveOf(const host::CommandEnvironment& environment) {
  for (const std::string& setting : environment) {
    // 17 is the length of "RUK_SCAN_ARCHIVE=", so what is returned is the bare value.
    if (setting.rfind("RUK_SCAN_ARCHIVE=", 0) == 0) return setting.substr(17);
  }
  return "";
}

TEST_F(ScanArchivesTest, AnIncompleteScanFailsItsArchiveAndAFindingMarksItInfected) {
  runner.archives["CLEAN.ZIP"] = {"C.COM"};
  runner.archives["FOUND.ZIP"] = {"F.COM"};
  runner.archives["PART.ZIP"] = {"P.COM"};
  runner.archives["BOTH.ZIP"] = {"SUB/", "SUB/X.COM", "Y.COM"};
  // The answer depends on the environment of the line now running, so the runner must have stored
  // it before it asks for the status. Extraction lines name no archive and fall through to 0.
  runner.status = [this](const std::string& line) {
    const std::string archive = ArchiveOf(runner.environments.back());
    if (archive == "FOUND.ZIP") return 1;
    if (archive == "PART.ZIP") return 2;
    // The blank after SUB matters: it matches the scan of the subdirectory itself. BOTH.ZIP thus
    // gets a finding (1) in SUB and an incomplete scan (2) above it, and must end up in both
    // lists.
    if (archive == "BOTH.ZIP") return line.find("\\SUB ") != std::string::npos ? 1 : 2;
    return 0;
  };
  host.keys.Type("k");
  Run({"CLEAN.ZIP", "FOUND.ZIP", "PART.ZIP", "BOTH.ZIP"});
  EXPECT_EQ(failed, (process::FailedArchives{3, 4}));
  EXPECT_EQ(infected, (process::InfectedArchives{2, 4}));
  // Each SCAN line is told its own archive; the extractions are told none.
  Lines lines, told;
  // Keeps just the program's name from each command line, so that `lines` and `told` can be read
  // side by side, entry for entry.
  for (const std::string& entry : log) {
    if (entry.rfind("  sees", 0) != 0) lines.push_back(entry.substr(0, entry.find(' ')));
  }
  for (const auto& environment : runner.environments) told.push_back(ArchiveOf(environment));
  EXPECT_EQ(lines, (Lines{"PKUNZIP", "SCAN", "PKUNZIP", "SCAN", "PKUNZIP", "SCAN", "PKUNZIP",
                          "SCAN", "SCAN"}));
  EXPECT_EQ(told,
            (Lines{"", "CLEAN.ZIP", "", "FOUND.ZIP", "", "PART.ZIP", "", "BOTH.ZIP", "BOTH.ZIP"}));
  const int part = RowOf("UNZIP'ing & SCANning: PART.ZIP") - 2;
  ASSERT_GT(part, 0);
  ExpectBlock(part, "PART.ZIP    ");
  ExpectLine(part + 5, "SCAN could not fully scan C:\\ZIPS\\URK-DIR of PART.ZIP",
             MakeAttribute(12, 0));
  ExpectBlock(part + 6, "BOTH.ZIP    ");
  ExpectLine(part + 11, "SCAN could not fully scan C:\\ZIPS\\URK-DIR of BOTH.ZIP",
             MakeAttribute(12, 0));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
}

TEST_F(ScanArchivesTest, RemainsThatCannotBeRemovedAreNeverExtractedInto) {
  runner.archives["A.ZIP"] = {"A.COM"};
  runner.archives["B.ZIP"] = {"B.COM"};
  runner.archives["C.ZIP"] = {"C.COM"};
  // While A.ZIP's work directory is scanned, a tree deeper than any extraction appears in
  // it: the walk cannot remove the directory, and neither can the removal of the remains.
  runner.on_run = [this](const std::string& line) {
    // Acts only on the scan of the work directory itself, and only while the deep tree is not
    // there yet.
    if (line != "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE" || tree.Exists("ZIPS/URK-DIR/D")) return;
    std::string deep = Zips("URK-DIR");
    for (int level = 0; level < 300; ++level) deep += "/D";
    std::filesystem::create_directories(deep);
  };
  host.keys.Type("k");
  Run({"A.ZIP", "B.ZIP", "C.ZIP"});
  // The listing lines are dropped because the one for the deep tree would name every one of its
  // 300 levels.
  std::erase_if(log, [](const std::string& entry) { return entry.rfind("  sees", 0) == 0; });
  // A.ZIP raises the single error. From then on the pass knows that the directory is not empty and
  // runs nothing for the other two, since a scan there would mix A.ZIP's remains with their files.
  EXPECT_EQ(log, (Lines{"PKUNZIP -dq A.ZIP C:\\ZIPS\\URK-DIR > NUL",
                        "SCAN C:\\ZIPS\\URK-DIR /NOPAUSE", "error 75 removing C:\\ZIPS\\URK-DIR"}))
      << "B.ZIP and C.ZIP are never extracted";
  EXPECT_EQ(failed, (process::FailedArchives{1, 2, 3}));
  const int b = RowOf("UNZIP'ing & SCANning: B.ZIP") - 2;
  // The notice about A.ZIP is checked on row b - 1, so b must be at least 2 for that row to exist.
  ASSERT_GT(b, 1);
  ExpectLine(b - 1, "What A.ZIP left in URK-DIR could not be removed: it is nested too deeply",
             MakeAttribute(12, 0));
  ExpectBlock(b, "B.ZIP       ");
  ExpectLine(b + 5, "URK-DIR still holds what could not be removed: B.ZIP not scanned",
             MakeAttribute(12, 0));
  ExpectBlock(b + 6, "C.ZIP       ");
  ExpectLine(b + 11, "URK-DIR still holds what could not be removed: C.ZIP not scanned",
             MakeAttribute(12, 0));
  EXPECT_TRUE(tree.Exists("ZIPS/URK-DIR/D"));
}

// An error that ends the program while an archive's tree is scanned ends the pass too: the
// tree goes with it, read-only files and all, and no mark is left for a later signal.
TEST_F(ScanArchivesTest, AnErrorEndingThePassMidArchiveRemovesItsTree) {
  runner.archives["A.ZIP"] = {"SUB/", "SUB/F.COM", "!RO.TXT"};
  runner.archives["B.ZIP"] = {"G.COM"};
  runner.on_run = [](const std::string& line) {
    // Thrown at the first SCAN line, which is for SUB, when the whole archive is extracted and
    // nothing has been deleted yet. The log therefore ends with that line, without a listing and
    // without B.ZIP.
    if (line.rfind("SCAN ", 0) == 0) throw errors::ProgramEnd{1};
  };
  EXPECT_THROW(Run({"A.ZIP", "B.ZIP"}), errors::ProgramEnd);
  EXPECT_EQ(log, (Lines{"PKUNZIP -dq A.ZIP C:\\ZIPS\\URK-DIR > NUL",
                        "SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE"}));
  EXPECT_FALSE(tree.Exists("ZIPS/URK-DIR"));
  EXPECT_TRUE(tree.Exists("ZIPS"));
  EXPECT_EQ(host::abandoned_tree::g_parent.load(), -1);
}

}  // namespace
}  // namespace ruk::testing

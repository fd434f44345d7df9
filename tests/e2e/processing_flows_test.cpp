/*
 * Drives RUK in a tmux terminal as a user would and checks key 1 from three sides: the screen's
 * text and attributes, the archives and files left on disk, and the report VIRUS.RPT. Settings and
 * archives must be in place before RUK starts; then a test waits for the prompt and types. With
 * the scan on, the scan log holds the screen until it gets a key, and only then does the summary
 * appear in row 22, so waits and keys have to keep that order. Tests check the returned screens
 * again, so that a failure prints the picture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cells/cell_buffer.h"
#include "host/dos_view.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/zip_maker.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;
using cells::MakeAttribute;
using Lines = std::vector<std::string>;

// The limit for one wait, not for one test: a scan test that waits for the log and then for the
// summary can use it twice.
constexpr auto kLong = std::chrono::seconds(90);
// The standard antivirus test string, which scanners report by agreement. The backslash is doubled
// for C++ only; the file gets a single one.
const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// The first row showing `text` anywhere, 0 when none.
int RowShowing(const Screen& screen, const std::string& text) {
  // Rows count from 1, which leaves 0 free to mean "not shown". Tests therefore compare with 0
  // before they use a row for order or for reading an attribute. The topmost match wins when a
  // text is shown twice.
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// The DOS path RUK and SCAN name a host directory by.
std::string DosPath(const fs::path& host_path) {
  // A path with no DOS form becomes a text that no log or report line contains, so the comparison
  // fails with a readable message instead of an exception.
  return host::dosview::ToDosPath(host_path.string()).value_or("(not on drive C:)");
}

// The report's sections: each heading without its date and time ("C:\...\URK-DIR of
// A.ZIP"), in order. A heading too long for its line goes on after a line end and two
// blanks, broken at a blank.
Lines SectionsOf(const std::string& report) {
  Lines sections;
  for (auto at = report.find("=== SCAN "); at != std::string::npos;
       at = report.find("=== SCAN ", at + 1)) {
    // "=== SCAN " and the 19 characters of the date and time, then a blank.
    const auto end = report.find("===", at + 29);
    // A heading that is never closed ends the search; the sections gathered so far are returned,
    // and the comparison then shows what is lacking.
    if (end == std::string::npos) break;
    std::string heading = report.substr(at + 29, end - at - 29);
    // Undoes the wrapping, so that tests can compare whole names: "C:\X\URK-DIR of\n  A.ZIP"
    // becomes "C:\X\URK-DIR of A.ZIP". The search starts over after each replacement, so a heading
    // spread over three lines is joined too.
    for (std::size_t at_break; (at_break = heading.find("\n  ")) != std::string::npos;) {
      heading.replace(at_break, 3, " ");
    }
    while (!heading.empty() && heading.back() == ' ') heading.pop_back();
    sections.push_back(heading);
  }
  return sections;
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, so a report that was never written shows up as a failed comparison in the test.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs key 1 in real terminals with the real archiver, unarchiver and scanner, on
// archives made by Info-ZIP zip.
class ProcessingFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    // Any status but 0 skips the test, which covers both a program that fails and the -1 of one
    // that could not be started. A skip in SetUp keeps the test body from running.
    if (RunProcess({"zip", "-v"}) != 0 || RunProcess({"unzip", "-v"}) != 0) {
      GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
    }
  }

  // The scan log once its closing line is shown.
  Screen WaitForScanEnd() {
    return session.WaitFor(
        [](const Screen& s) { return RowShowing(s, "Virus SCAN completed!") > 0; }, kLong);
  }

  void MakeZip(const std::string& name, const std::map<std::string, std::string>& files,
               const std::string& comment = "") {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the namespace's function.
    e2e::MakeZip(session, name, files, comment);
  }

  // Has unzip list the bare entry names, one to a line. The name is joined to the work directory
  // first, so an archive called "-rf.zip" reaches unzip as a path and not as an option. The exit
  // status is not looked at; callers search the list for the entry they need.
  Lines Entries(const std::string& name) const {
    std::string out;
    RunProcess({"unzip", "-Z1", (session.WorkDirectory() / name).string()}, &out);
    Lines lines;
    std::size_t start = 0;
    while (start < out.size()) {
      const auto end = out.find('\n', start);
      // Without a final line end, `end` is npos and the oversized count is cut to the rest of the
      // string. With one, "A.TXT\nRUK.PRO\n" gives two lines and no empty third, because `start`
      // then equals the size.
      lines.push_back(out.substr(start, end - start));
      start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
  }

  // Only the archive's comment is printed. Expected values carry a line end even where the archive
  // was made without one: "old comment" is read back as "old comment\n", while an archive with no
  // comment gives an empty string.
  std::string Comment(const std::string& name) const {
    std::string out;
    RunProcess({"unzip", "-qz", (session.WorkDirectory() / name).string()}, &out);
    return out;
  }

  // Starts RUK, presses key 1 and waits for the closing summary; with the scan on, a key
  // at the end of the scan log first.
  Screen RunKeyOne(const std::string& summary, bool scan = false) {
    session.StartRuk();
    const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and do
    // not compile in a function that returns a Screen.
    EXPECT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
    session.Type("1");
    if (scan) {
      const Screen log = WaitForScanEnd();
      EXPECT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
      session.Type("x");
    }
    // The summary has to start exactly at column 10, and just 40 columns are read. " 3 files
    // successfully processed!" has 32 characters and fits; a text of more than 40 could never
    // match and would use up the whole wait.
    return session.WaitFor([&](const Screen& s) { return s.Text(22, 10, 40).find(summary) == 0; },
                           kLong);
  }

  // GoogleTest builds a new fixture for each test, so no test sees another's session object.
  TmuxSession session;
};

// The first setting turns the comment on, the second names its file and the third is the scan. The
// three archives cover no comment, a comment to be replaced, and a name in lower case. None is
// made with a RUK.PRO entry, so finding one proves that key 1 reached that archive.
TEST_F(ProcessingFlows, ScanOffStampsEveryArchiveAndSetsItsComment) {
  session.WriteSettings({"Yes", "NOTE.TXT", "No", "", "", "", "No"});
  session.WriteFile("NOTE.TXT", "Checked by RUK\n");
  MakeZip("ONE.ZIP", {{"A.TXT", "a"}});
  MakeZip("TWO.ZIP", {{"DIR/B.TXT", "b"}}, "old comment");
  MakeZip("three.zip", {{"C.COM", "c"}});
  const Screen summary = RunKeyOne(" 3 files successfully processed!");
  ASSERT_EQ(summary.Text(22, 10, 32), " 3 files successfully processed!") << summary.Picture();
  // The panel as the last archive left it.
  // Directory order: ONE.ZIP, three.zip, TWO.ZIP.
  EXPECT_EQ(summary.Text(16, 19, 12), "TWO.ZIP     ") << summary.Picture();
  // The marks are compared over nine columns, blanks included: "Inactive " with its blank shows
  // that no last letter of a longer mark such as "Completed" was left behind.
  EXPECT_EQ(summary.Text(18, 32, 9), "Completed");
  EXPECT_EQ(summary.Text(19, 32, 9), "Completed");
  EXPECT_EQ(summary.Text(20, 32, 9), "Inactive ");
  EXPECT_EQ(summary.Attribute(18, 32), MakeAttribute(12, 1));
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "three.zip"}) {
    SCOPED_TRACE(name);
    const Lines entries = Entries(name);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "RUK.PRO"), entries.end());
    EXPECT_EQ(Comment(name), "Checked by RUK\n");
  }
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  // RUK.PRO belongs inside the archives; no copy may stay beside them once RUK has ended.
  EXPECT_FALSE(session.Exists("RUK.PRO"));
}

// NOTE.TXT is named in the settings but never created: with the comment off the file must not be
// needed. Off also does not mean "leave alone", since the comments both archives came with have to
// be gone afterwards.
TEST_F(ProcessingFlows, CommentOffClearsTheComments) {
  session.WriteSettings({"No", "NOTE.TXT", "No", "", "", "", "No"});
  MakeZip("ONE.ZIP", {{"A.TXT", "a"}}, "first comment");
  MakeZip("TWO.ZIP", {{"B.TXT", "b"}}, "second comment");
  const Screen summary = RunKeyOne(" 2 files successfully processed!");
  ASSERT_EQ(summary.Text(22, 10, 32), " 2 files successfully processed!") << summary.Picture();
  EXPECT_EQ(summary.Text(19, 32, 9), "None     ");
  for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Comment(name), "");
    const Lines entries = Entries(name);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "RUK.PRO"), entries.end());
  }
}

// The failed archive is still counted as processed: one good and one bad make "2 files processed,
// 1 failed!", not one processed.
TEST_F(ProcessingFlows, AnArchiveTheArchiverRefusesIsShownFailedAndCounted) {
  session.WriteSettings({"No", "", "No", "", "", "", "No"});
  MakeZip("GOOD.ZIP", {{"A.TXT", "a"}});
  session.WriteFile("BAD.ZIP", "this is not an archive");
  const Screen summary = RunKeyOne(" 2 files processed, 1 failed!");
  ASSERT_EQ(summary.Text(22, 10, 29), " 2 files processed, 1 failed!") << summary.Picture();
  EXPECT_EQ(summary.Attribute(22, 12), MakeAttribute(14, 1));
  // The refusal is told on the screen; nothing of it may spill onto RUK's standard error.
  EXPECT_EQ(session.Stderr(), "");
}

TEST_F(ProcessingFlows, TheKeyboardOrAnotherDeviceAsTheCommentFileIsRefusedUnread) {
  MakeZip("A.ZIP", {{"A.TXT", "a"}}, "old comment");
  struct Case {
    const char* window;
    const char* comment_file;
    const char* message;  // the runner's line, but for its first character, under "Failed   "
  };
  const Case cases[] = {
      {"con", "CON", "nput not read: keys stay with RUK"},
      {"tty", "C:\\dev\\tty", "nput not read: a device other than NUL"},
  };
  // RUK is started anew for each case in a window of its own, so every call on the session names
  // the window. RunKeyOne takes no window name and cannot serve here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment_file);
    session.WriteSettings({"Yes", c.comment_file, "No", "", "", "", "No"});
    session.StartRuk(c.window);
    session.WaitForText(22, 11, "Awaiting Command", c.window);
    session.Type("1", c.window);
    const Screen summary = session.WaitFor(
        [](const Screen& s) { return s.Text(22, 10, 29) == " 1 files processed, 1 failed!"; },
        kLong, c.window);
    ASSERT_EQ(summary.Text(22, 10, 29), " 1 files processed, 1 failed!") << summary.Picture();
    // The steps are marked one by one: row 18 still says "Completed" while the comment step in row
    // 19 fails. One failed step is enough to count the archive as failed.
    EXPECT_EQ(summary.Text(18, 32, 9), "Completed");
    EXPECT_EQ(summary.Text(19, 32, 9), "Failed   ");
    EXPECT_GT(RowShowing(summary, c.message), 0) << summary.Picture();
    // The key reaches RUK, not the archiver.
    session.Type("x", c.window);
    EXPECT_EQ(session.WaitForExit(c.window), 0) << session.Stderr(c.window);
    // The refusal must come before the archive's comment is touched. The second case relies on
    // this too, as it runs on the same archive and expects the same old comment.
    EXPECT_EQ(Comment("A.ZIP"), "old comment\n");
  }
}

// A comment file name of 3,000 characters in the settings file: the main screen cuts it at
// its field's edge, beside the vertical line, and at key 1 its refusal is one short line
// beside the comment step's mark; nothing else of the screen is written over.
TEST_F(ProcessingFlows, AVeryLongCommentFileNameStaysInItsFieldAndItsRefusalInItsLine) {
  MakeZip("A.ZIP", {{"A.TXT", "a"}}, "old comment");
  session.WriteSettings({"Yes", std::string(3000, 'N'), "No", "", "", "", "No"});
  session.StartRuk();
  const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  // The 21 columns are 30 to 50: twenty letters of the name in 30 to 49, then the vertical line,
  // byte BA, in column 50. One letter too many would overwrite the line and fail here.
  EXPECT_EQ(menu.Text(9, 30, 21), std::string(20, 'N') + "\xBA") << menu.Picture();
  EXPECT_EQ(menu.Text(9, 51, 29), " in current directory        ") << menu.Picture();
  session.Type("1");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 29) == " 1 files processed, 1 failed!"; }, kLong);
  ASSERT_EQ(summary.Text(22, 10, 29), " 1 files processed, 1 failed!") << summary.Picture();
  EXPECT_EQ(summary.Text(19, 32, 9), "Failed   ");
  // RowShowing gives the topmost match, so 19 proves both that the message is beside the comment
  // step and that it is in no row above.
  EXPECT_EQ(RowShowing(summary, "File name too long"), 19) << summary.Picture();
  for (int row = 1; row <= 15; ++row) {
    EXPECT_EQ(summary.Row(row), menu.Row(row)) << "row " << row << "\n" << summary.Picture();
  }
  // Row 20 may change only from column 32 on, where its mark begins. The first 31 characters must
  // equal those of the menu, which shows that the message of row 19 did not run on into the next
  // row.
  EXPECT_EQ(summary.Row(20), menu.Row(20).substr(0, 31) + summary.Row(20).substr(31));
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  EXPECT_EQ(Comment("A.ZIP"), "old comment\n");
}

// One archive has a subdirectory and no infected file, the other holds the test file. Together
// they show the order of the log, the sections of the report, and a summary that counts the
// infected archive among the processed ones.
TEST_F(ProcessingFlows, ScanOnLogsEveryDirectoryReportsTheTestFileAndRemovesTheTree) {
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "No", "No"});
  MakeZip("CLEAN.ZIP", {{"A.TXT", "a"}, {"SUB/C.DOC", "c"}, {"B.EXE", "b"}});
  MakeZip("EICAR.ZIP", {{"EICAR.COM", kEicar}});
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  // SCAN's own lines sit between the pass's lines: the EICAR archive's block, then the
  // finding, then the closing lines.
  const int block = RowShowing(log, "UNZIP'ing & SCANning: EICAR.ZIP");
  const int finding = RowShowing(log, "Infected: EICAR.COM");
  const int closing = RowShowing(log, "Virus SCAN completed!");
  ASSERT_GT(block, 0) << log.Picture();
  // Row order stands for time order: the finding has to come below its archive's block and above
  // the closing line. Output of SCAN that was held back and shown late would break this.
  EXPECT_GT(finding, block) << log.Picture();
  EXPECT_GT(closing, finding);
  EXPECT_EQ(log.Attribute(block, 1), MakeAttribute(28, 0));
  EXPECT_EQ(log.Text(closing + 3, 32, 15), "\xAF Hit Any Key \xAE");
  // Looked at while the log still waits for its key, so the tree must be gone by the end of the
  // scan and not merely by the end of RUK.
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR")) << "the tree is removed";

  // SCAN names directories by their DOS paths, so the expected headings are built from the
  // converted work directory.
  const std::string report = Slurp(session.WorkDirectory() / "VIRUS.RPT");
  const std::string work = DosPath(session.WorkDirectory()) + "\\URK-DIR";
  // A section for each directory, children first, each naming its archive.
  EXPECT_EQ(SectionsOf(report),
            (Lines{work + "\\SUB of CLEAN.ZIP", work + " of CLEAN.ZIP", work + " of EICAR.ZIP"}))
      << report;
  EXPECT_NE(report.find("Infected: EICAR.COM"), std::string::npos) << report;
  EXPECT_NE(report.find("Directory: " + work + " of EICAR.ZIP\n"), std::string::npos) << report;

  // The finding is told at the end, after the log has gone.
  session.Type("x");
  const Screen main = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 31) == " 2 files processed, 1 infected!"; },
      kLong);
  ASSERT_EQ(main.Text(22, 10, 31), " 2 files processed, 1 infected!") << main.Picture();
  EXPECT_EQ(main.Attribute(22, 12), MakeAttribute(14, 1));
  EXPECT_EQ(main.Text(10, 55, 3), " 2 ") << "the main screen is drawn again with the count";
  EXPECT_EQ(main.Text(2, 8, 24), "  RUK - Kestrana  v2.0  ");
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
}

// Writes an archive with Python's zipfile, for entries zip will not make: names with ".."
// and symbolic links. Each entry is "link:NAME:TARGET" or "file:NAME:TEXT".
void CraftZip(const fs::path& target, const Lines& entries) {
  // The split stops after two colons, so a text or link target may hold colons but an entry name
  // may not. "link:OUT:/x" gives the kind "link", the name OUT and the data "/x". For a link the
  // data is its target; system 3 marks the attributes as Unix ones, and the upper 16 bits then
  // hold the mode, here a symbolic link with all permissions.
  std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "for e in sys.argv[2:]:\n"
      "    kind, name, data = e.split(':', 2)\n"
      "    i = zipfile.ZipInfo(name)\n"
      "    if kind == 'link':\n"
      "        i.create_system = 3\n"
      "        i.external_attr = 0o120777 << 16\n"
      "    z.writestr(i, data)\n"
      "z.close()\n";
  // With -c, Python puts "-c" in sys.argv[0]; the target is therefore sys.argv[1] and the entries
  // start at 2. No shell sees them, so they need no quoting.
  std::vector<std::string> arguments = {"python3", "-c", script, target.string()};
  arguments.insert(arguments.end(), entries.begin(), entries.end());
  ASSERT_EQ(RunProcess(arguments), 0);
}

// Takes a snapshot that two moments can be compared by: one string for each entry, its relative
// path and then its bytes, such as "KEEP.TXT keep". The iterator promises no order, hence the
// sort. A directory that does not exist throws, which fails the test.
Lines TreeOf(const fs::path& directory) {
  Lines names;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string bytes = entry.is_regular_file() ? Slurp(entry.path()) : "(directory)";
    names.push_back(fs::relative(entry.path(), directory).string() + " " + bytes);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ProcessingFlows, LinksAndClimbingNamesInArchivesNeverReachOutside) {
  const fs::path canary = session.MakeDirectory("canary");
  std::ofstream(canary / "KEEP.TXT") << "keep";
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "Yes", "No"});
  // OUT is a link to the canary directory and the next entry is written through it, so an
  // extraction that follows links would plant EVIL.TXT there. KEEP.LNK points at a file that must
  // also survive the removal of the extracted tree.
  CraftZip(session.WorkDirectory() / "LINK.ZIP",
           {"link:OUT:" + canary.string(), "file:OUT/EVIL.TXT:evil",
            "link:KEEP.LNK:" + (canary / "KEEP.TXT").string()});
  // Seen from URK-DIR, "../EVIL.TXT" lands in the work directory and "../../canary/EVIL.TXT" goes
  // one level further up. OK.TXT is an ordinary entry beside them.
  CraftZip(session.WorkDirectory() / "CLIMB.ZIP",
           {"file:../../canary/EVIL.TXT:evil", "file:../EVIL.TXT:evil", "file:OK.TXT:ok"});
  const Lines canary_before = TreeOf(canary);
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  session.Type("x");
  // Only the start of the summary is awaited: this test is about what is touched on disk and
  // leaves open how the two archives are counted.
  session.WaitFor([](const Screen& s) { return s.Text(22, 10, 6) == " 2 fil"; }, kLong);
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  // Comparing whole snapshots catches a planted file as well as a KEEP.TXT that was deleted or
  // changed.
  EXPECT_EQ(TreeOf(canary), canary_before);
  EXPECT_FALSE(fs::exists(session.WorkDirectory().parent_path() / "EVIL.TXT"));
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "EVIL.TXT"));
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
}

// The names hold what a shell or an option parser would act on: blanks, both quotes, a semicolon,
// a command substitution, a line end and a leading dash. Each has to be scanned, stamped and given
// its comment like any other name.
TEST_F(ProcessingFlows, ArchiveNamesThatLookLikeCommandsAreOnlyProcessed) {
  session.WriteSettings({"Yes", "NOTE.TXT", "Yes", "No", "Yes", "Yes", "No"});
  session.WriteFile("NOTE.TXT", "note\n");
  MakeZip("PLAIN.ZIP", {{"A.COM", "a"}});
  const Lines names = {"my file.zip",         "it's \"q\".zip", "a;touch PWNED.zip",
                       "$(touch PWNED2).zip", "new\nline.zip",  "-rf.zip"};
  // Copied through the file system, so that the test itself hands these names to no shell. Six
  // copies and PLAIN.ZIP make the 7 files of the summary.
  for (const auto& name : names) {
    fs::copy_file(session.WorkDirectory() / "PLAIN.ZIP", session.WorkDirectory() / name);
  }
  const Screen summary = RunKeyOne(" 7 files successfully processed!", true);
  ASSERT_EQ(summary.Text(22, 10, 32), " 7 files successfully processed!") << summary.Picture();
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const Lines entries = Entries(name);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "RUK.PRO"), entries.end());
    EXPECT_EQ(Comment(name), "note\n");
  }
  // What a shell would leave behind: "a;touch PWNED.zip" would create PWNED.zip, and "$(touch
  // PWNED2).zip" would create PWNED2.
  for (const char* planted : {"PWNED", "PWNED2", "PWNED.zip"}) {
    EXPECT_FALSE(fs::exists(session.WorkDirectory() / planted)) << planted;
  }
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
}

// A URK-DIR that RUK did not make may hold the user's own files. RUK then has to give up the scan,
// say so in the log and count the archive as failed, rather than extract into the directory or
// remove it.
TEST_F(ProcessingFlows, AWorkDirectoryThatWasThereIsLeftAsItWas) {
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "Yes", "No"});
  MakeZip("ONE.ZIP", {{"A.COM", "a"}});
  fs::create_directories(session.WorkDirectory() / "URK-DIR" / "MINE");
  std::ofstream(session.WorkDirectory() / "URK-DIR" / "MINE" / "NOTES.TXT") << "mine";
  const Lines before = TreeOf(session.WorkDirectory() / "URK-DIR");
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  const int line = RowShowing(log, "URK-DIR was here before this run: ONE.ZIP not scanned");
  ASSERT_GT(line, 0) << log.Picture();
  EXPECT_EQ(log.Attribute(line, 1), MakeAttribute(12, 0));
  session.Type("x");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 29) == " 1 files processed, 1 failed!"; }, kLong);
  EXPECT_EQ(summary.Text(22, 10, 29), " 1 files processed, 1 failed!") << summary.Picture();
  // Names and bytes must both match, so neither an extracted A.COM nor a lost NOTES.TXT goes
  // unnoticed.
  EXPECT_EQ(TreeOf(session.WorkDirectory() / "URK-DIR"), before);
}

TEST_F(ProcessingFlows, AReadOnlyFileIsBoxedItsRemainsRemovedAndTheNextArchiveStartsEmpty) {
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "Yes", "No"});
  MakeZip("Z.ZIP", {{"Z.COM", "z"}});
  const fs::path content = session.MakeDirectory("read-only");
  std::ofstream(content / "RO.TXT") << "ro";
  // This replaces the whole mode, so no write permission is left. zip records the mode in the
  // archive and unzip restores it, which is how the extracted RO.TXT comes to be read-only.
  // MakeZip takes only names and contents, so zip is called directly.
  fs::permissions(content / "RO.TXT", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(RunProcess({"sh", "-c",
                        "cd " + ShellQuote(content.string()) + " && zip -q " +
                            ShellQuote((session.WorkDirectory() / "RO.ZIP").string()) + " RO.TXT"}),
            0);
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  // RO.ZIP: the refused deletion, then the refused removal (RO.TXT comes first in the
  // directory); then its remains are removed, and Z.ZIP goes into an empty work directory.
  const Screen box = session.WaitForText(22, 53, "  Path/file access error");
  ASSERT_EQ(box.Text(21, 54, 22), "* * * * ERROR! * * * *") << box.Picture();
  EXPECT_EQ(box.Attribute(22, 55), MakeAttribute(15, 4));
  EXPECT_EQ(RowShowing(box, "Virus SCAN completed!"), 0) << "the box waits for its key";
  session.Type("xx");  // one for each box, taken as the boxes come
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  ASSERT_GT(RowShowing(log, "UNZIP'ing & SCANning: Z.ZIP"), 0) << log.Picture();
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR")) << "no remains";
  // Z.ZIP's scan saw its own two files only.
  const int z_scan =
      RowShowing(log, "Directory: " + DosPath(session.WorkDirectory()) + "\\URK-DIR of Z.ZIP");
  ASSERT_GT(z_scan, 0) << log.Picture();
  // The blank after the 2 is part of the check, as it rules out 20 and above. A left-over RO.TXT
  // would raise the count to 3.
  EXPECT_EQ(log.Text(z_scan + 1, 1, 17), "Files scanned: 2 ") << log.Picture();
  const Lines next = Entries("Z.ZIP");
  EXPECT_NE(std::find(next.begin(), next.end(), "RUK.PRO"), next.end());
  session.Type("x");
  // The error boxes do not count as failures: RO.ZIP is still among the two files successfully
  // processed.
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 32) == " 2 files successfully processed!"; },
      kLong);
  EXPECT_EQ(summary.Text(22, 10, 32), " 2 files successfully processed!") << summary.Picture();
}

// The test file under each compression method beside deflate, made by 7zz (and zstd through
// a hand-written archive): each archive extracted whole and its file found.
TEST_F(ProcessingFlows, ArchivesOfEveryMethodAreScannedWhole) {
  if (RunProcess({"sh", "-c", "command -v 7zz && command -v zstd"}) != 0)
    GTEST_SKIP() << "7zz or zstd is not installed";
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "No", "No"});
  const fs::path content = session.MakeDirectory("content-methods");
  // Blanks after the test string let every method compress it.
  std::ofstream(content / "EICAR.COM", std::ios::binary) << kEicar << std::string(2000, ' ');
  const std::map<std::string, std::string> makers = {{"LZMA.ZIP", "7zz a -tzip -mm=LZMA"},
                                                     {"XZ.ZIP", "7zz a -tzip -mm=XZ"},
                                                     {"PPMD.ZIP", "7zz a -tzip -mm=PPMd"},
                                                     {"BZIP2.ZIP", "7zz a -tzip -mm=BZip2"},
                                                     {"DEFL64.ZIP", "7zz a -tzip -mm=Deflate64"}};
  for (const auto& [name, command] : makers) {
    // Changing into the directory first makes the stored name a bare EICAR.COM, with no path,
    // which is the name the findings are counted by.
    ASSERT_EQ(RunProcess({"sh", "-c",
                          "cd " + ShellQuote(content.string()) + " && " + command + " " +
                              ShellQuote((session.WorkDirectory() / name).string()) +
                              " EICAR.COM > /dev/null"}),
              0);
  }
  ASSERT_EQ(
      RunProcess({"sh", "-c",
                  "cd " + ShellQuote(content.string()) +
                      " && zstd -q -c EICAR.COM > e.zst && python3 " + ShellQuote(RUK_ZIP_CHECK) +
                      " raw " + ShellQuote((session.WorkDirectory() / "ZSTD.ZIP").string()) +
                      " 0 EICAR.COM 93 EICAR.COM e.zst"}),
      0);
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  EXPECT_EQ(RowShowing(log, "could not extract"), 0) << log.Picture();
  session.Type("x");
  // The wait accepts any finished summary, so a wrong count is reported at once with its picture
  // instead of after the full limit. The exact text is checked below: five archives from 7zz and
  // the one with zstd make six.
  const Screen summary = session.WaitFor(
      [](const Screen& s) {
        // Any of the summary's forms: each ends with "!".
        const std::string row = s.Text(22, 10, 50);
        return row.find(" processed") != std::string::npos && row.find('!') != std::string::npos;
      },
      kLong);
  // Each archive extracted whole and found infected: none failed.
  EXPECT_EQ(summary.Text(22, 10, 31), " 6 files processed, 6 infected!") << summary.Picture();
  const std::string report = Slurp(session.WorkDirectory() / "VIRUS.RPT");
  std::size_t found = 0;
  // The count in the summary could be right while a finding is lacking in the report, so the
  // findings are counted here as well, one for each archive.
  for (auto at = report.find("Infected: EICAR.COM"); at != std::string::npos;
       at = report.find("Infected: EICAR.COM", at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, 6u) << report;
  EXPECT_EQ(report.find("could not extract"), std::string::npos) << report;
}

// SCAN with no signatures to load: nothing is scanned, and nothing may pass as scanned.
TEST_F(ProcessingFlows, WithoutSignaturesEveryArchiveIsSaidNotScannedAndFails) {
  const fs::path empty = session.MakeDirectory("no-signatures");
  // Set before the terminal server starts, so that RUK and its SCAN inherit it.
  setenv("RUK_SCAN_DATABASE", empty.c_str(), 1);
  setenv("RUK_CLAMD_SOCKET", "", 1);
  // The destructor also runs when a failed ASSERT leaves the test early. Without it the variables
  // would stay set in this process and later tests would start RUK without signatures.
  struct Unset {
    ~Unset() {
      unsetenv("RUK_SCAN_DATABASE");
      unsetenv("RUK_CLAMD_SOCKET");
    }
  } unset;
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "Yes", "No"});
  MakeZip("CLEAN.ZIP", {{"A.TXT", "a"}});
  MakeZip("EICAR.ZIP", {{"EICAR.COM", kEicar}});
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  const std::string work = DosPath(session.WorkDirectory()) + "\\URK-DIR";
  // Both archives must get the same line: the one with the test file may not be called infected,
  // nor the other one clean, when no signature was there to judge by.
  for (const char* name : {"CLEAN.ZIP", "EICAR.ZIP"}) {
    SCOPED_TRACE(name);
    const int line = RowShowing(log, "SCAN could not fully scan " + work + " of " + name);
    ASSERT_GT(line, 0) << log.Picture();
    EXPECT_EQ(log.Attribute(line, 1), MakeAttribute(12, 0));
    // The line has to stand below the block of the archive it speaks of, not merely somewhere in
    // the log.
    EXPECT_GT(line, RowShowing(log, "UNZIP'ing & SCANning: " + std::string(name)));
  }
  session.Type("x");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 29) == " 2 files processed, 2 failed!"; }, kLong);
  EXPECT_EQ(summary.Text(22, 10, 29), " 2 files processed, 2 failed!") << summary.Picture();
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
}

TEST_F(ProcessingFlows, TheDemoScansEveryDirectoryAndNamesTheTestFile) {
  const fs::path demo = session.MakeDirectory("demo");
  // The script fills the directory; this test adds no settings or archives of its own, so it
  // checks the demo just as the script leaves it.
  ASSERT_EQ(RunProcess({std::string(RUK_SOURCE_DIR) + "/scripts/make-demo", demo.string()}), 0);
  session.StartRuk("main", demo);
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Infected: EICAR.COM"), 0) << log.Picture();
  const std::string report = Slurp(demo / "VIRUS.RPT");
  const std::string work = DosPath(demo) + "\\URK-DIR";
  // DOCS.ZIP's three directories, then one for each of the other two archives.
  EXPECT_EQ(SectionsOf(report),
            (Lines{work + "\\DOCS\\OLD of DOCS.ZIP", work + "\\DOCS of DOCS.ZIP",
                   work + " of DOCS.ZIP", work + " of REPORTS.ZIP", work + " of TEST.ZIP"}))
      << report;
  EXPECT_NE(report.find("Infected: EICAR.COM"), std::string::npos) << report;
  session.Type("x");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 31) == " 3 files processed, 1 infected!"; },
      kLong);
  EXPECT_EQ(summary.Text(22, 10, 31), " 3 files processed, 1 infected!") << summary.Picture();
  for (const char* name : {"DOCS.ZIP", "REPORTS.ZIP", "TEST.ZIP"}) {
    std::string comment;
    // The fixture's Comment looks in the session's work directory, but these archives are in the
    // demo's, so unzip is called directly.
    RunProcess({"unzip", "-qz", (demo / name).string()}, &comment);
    EXPECT_EQ(comment, "Checked by RUK\n") << name;
  }
  EXPECT_FALSE(fs::exists(work));
}

// An overlap bomb of 8 KB that stands for 168 MB: refused before anything is extracted, told
// in the log and counted failed, while the next archive is still extracted and scanned.
TEST_F(ProcessingFlows, AnOverlapBombIsToldCountedFailedAndNothingOfItExtracted) {
  // Two archives, so that the refusal of the first can be seen not to end the pass.
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "No", "No"});
  const std::string maker = std::string(RUK_SOURCE_DIR) + "/tests/tools/zip_check.py";
  ASSERT_EQ(RunProcess({"python3", maker, "make", "overlap-quoted",
                        (session.WorkDirectory() / "BOMB.ZIP").string()}),
            0);
  MakeZip("EICAR.ZIP", {{"EICAR.COM", kEicar}});
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log = WaitForScanEnd();
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  const int told = RowShowing(log, "PKUNZIP could not extract all of BOMB.ZIP: not fully scanned");
  EXPECT_GT(told, RowShowing(log, "UNZIP'ing & SCANning: BOMB.ZIP")) << log.Picture();
  // The finding comes from EICAR.ZIP and must stand below the refusal, which proves that the scan
  // went on after BOMB.ZIP.
  EXPECT_GT(RowShowing(log, "Infected: EICAR.COM"), told) << log.Picture();
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
  session.Type("x");
  const std::string summary_text = " 2 files processed, 1 failed, 1 infected!";
  // This form names failed and infected archives together and has 41 characters, one more than
  // RunKeyOne reads. The width is therefore taken from the text itself.
  const int length = static_cast<int>(summary_text.size());
  const Screen summary = session.WaitFor(
      [&](const Screen& s) { return s.Text(22, 10, length) == summary_text; }, kLong);
  EXPECT_EQ(summary.Text(22, 10, length), summary_text) << summary.Picture();
}

}  // namespace
}  // namespace ruk::e2e

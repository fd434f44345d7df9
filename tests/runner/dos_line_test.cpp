/*
 * Feeds DOS command lines to the pty runner and checks what the started programs really received:
 * arguments, redirections, environment, signals and terminal. The test tools leave a record of
 * each run in record.txt, which Records reads back and Only narrows to a single run. A line the
 * runner refuses also returns 0, so a refusal is recognised by its message on the screen and by
 * the lack of a record. Records pile up within a test, so loops either remove record.txt before a
 * run or compare counts. The last two tests call the spawn functions directly, without the
 * fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "host/dos_view.h"
#include "host/runner/pty_spawn.h"
#include "tests/runner/runner_fixture.h"
#include "tests/support/deep_chain.h"

namespace ruk::testing {
namespace {

namespace fs = std::filesystem;

class DosLine : public RunnerTest {
 protected:
  // The archive is data.zip in lower case while the lines say DATA.ZIP, so an expected
  // "./data.zip" also proves the lookup ignores case. If a child hangs, the alarm's signal ends
  // the whole test process after 60 seconds.
  DosLine() {
    for (const char* tool : {"PKZIP", "PKUNZIP", "SCAN"}) AddTool(tool);
    WriteFile(Zips() + "/data.zip", "zip");
    WriteFile(Zips() + "/RUK.PRO", "");
    alarm(60);
  }
  // Cancels the pending alarm, which would otherwise go off in a later test.
  ~DosLine() override { alarm(0); }

  // The one record of the one run so far.
  Record Only() {
    // A fatal assertion cannot be used in a function returning a value. A wrong count is noted
    // here, and an empty list yields a blank Record instead of calling front() on nothing.
    const auto records = Records();
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? Record{} : records.front();
  }
};

using Args = std::vector<std::string>;

TEST_F(DosLine, TheSystemsCommandLinesReachTheToolsAsHostArguments) {
  WriteFile(Zips() + "/NOTE.TXT", "a comment\n");
  struct Case {
    std::string line;
    std::string program;
    Args args;
    // The kind is "tty" where the line has no redirection, "null" for NUL, and "file " plus the
    // host path for a file; input is the text the tool read.
    std::string stdin_kind, input, stdout_kind;
  };
  const std::string zips = Zips();
  // A bare name that exists gains "./", and a C:\ZIPS path becomes absolute under the host
  // directory, even for URK-DIR, which does not exist yet. Words such as /NOMEM stay options, and
  // double blanks produce no empty argument. Redirection signs need no blanks around them, and NUL
  // counts as the device with a colon or an extension too.
  const Case cases[] = {
      {"PKZIP -!a DATA.ZIP RUK.PRO > NUL",
       "PKZIP",
       {"-!a", "./data.zip", "./RUK.PRO"},
       "tty",
       "",
       "null"},
      {"PKZIP -z DATA.ZIP < NOTE.TXT > NUL",
       "PKZIP",
       {"-z", "./data.zip"},
       "file " + zips + "/NOTE.TXT",
       "a comment\n",
       "null"},
      {"PKZIP -z DATA.ZIP < NUL > NUL", "PKZIP", {"-z", "./data.zip"}, "null", "", "null"},
      {"PKZIP -z DATA.ZIP<note.txt>nul:",
       "PKZIP",
       {"-z", "./data.zip"},
       "file " + zips + "/NOTE.TXT",
       "a comment\n",
       "null"},
      {"PKUNZIP -dq DATA.ZIP C:\\ZIPS\\URK-DIR > NUL",
       "PKUNZIP",
       {"-dq", "./data.zip", zips + "/URK-DIR"},
       "tty",
       "",
       "null"},
      {"SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE /A  /NOMEM  /REPORT C:\\ZIPS\\VIRUS.RPT",
       "SCAN",
       {zips + "/URK-DIR/SUB", "/NOPAUSE", "/A", "/NOMEM", "/REPORT", zips + "/VIRUS.RPT"},
       "tty",
       "",
       "tty"},
      {"pkzip.exe -z data.zip < Nul.Txt > NUL", "PKZIP", {"-z", "./data.zip"}, "null", "", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without this, Only would count the runs of earlier cases as well.
    fs::remove(ToolsDir() + "/record.txt");
    ASSERT_EQ(Run(c.line), 0);
    const Record record = Only();
    EXPECT_EQ(record.program, c.program);
    EXPECT_EQ(record.args, c.args);
    EXPECT_EQ(record.Field("stdin"), c.stdin_kind);
    EXPECT_EQ(record.Field("input"), c.input);
    EXPECT_EQ(record.Field("stdout"), c.stdout_kind);
    EXPECT_EQ(record.Field("cwd"), Zips());
  }
}

// The second run prints on row 1, which also shows that the first one did not move the cursor.
TEST_F(DosLine, OutputToNulNeverReachesTheScreenButUnredirectedOutputDoes) {
  ASSERT_EQ(Run("PKZIP -!a DATA.ZIP RUK.PRO > NUL"), 0);
  EXPECT_EQ(host_.Row(1), "");
  ASSERT_EQ(Run("PKZIP -!a DATA.ZIP RUK.PRO"), 0);
  EXPECT_EQ(host_.Row(1), "PKZIP ran");
}

// The last step goes back to one line, so ">" empties an existing file while ">>" adds to it.
TEST_F(DosLine, OutputRedirectionCreatesOrAppends) {
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP > OUT.TXT"), 0);
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP >> OUT.TXT"), 0);
  EXPECT_EQ(ReadFile(Zips() + "/OUT.TXT"), "PKZIP ran\nPKZIP ran\n");
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP > OUT.TXT"), 0);
  EXPECT_EQ(ReadFile(Zips() + "/OUT.TXT"), "PKZIP ran\n");
}

TEST_F(DosLine, NamesWithAliasesBecomeTheirHostNames) {
  const std::string name = "My Archive 2024.zip";
  WriteFile(Zips() + "/" + name, "zip");
  const std::string alias = host::dosview::DosName(name);
  // A blank in the alias would split it into two words on the command line.
  ASSERT_EQ(alias.find(' '), std::string::npos);
  ASSERT_EQ(Run("PKZIP -!a " + alias + " RUK.PRO > NUL"), 0);
  EXPECT_EQ(Only().args, (Args{"-!a", "./" + name, "./RUK.PRO"}));
}

// Archives sharing their own alias each get one name of their own, and a file named like an
// alias is reached only by its own: a word naming nothing that is such a file's host name
// is refused, never passed on as it was typed.
TEST_F(DosLine, EveryNameReachesItsOwnFileOrNone) {
  // The first two names share one alias, the third file is literally called by that alias, and the
  // fourth has a host name that is not its DOS name.
  for (const char* name : {"d 149199.zip", "d 175202.zip", "D1~L9OXL.ZIP", "X~Y.ZIP"}) {
    WriteFile(Zips() + "/" + name, "zip");
  }
  // Guards the premise: if the aliases no longer collided, the lookups below would prove nothing.
  ASSERT_EQ(host::dosview::DosName("d 149199.zip"), "D1~L9OXL.ZIP");
  ASSERT_EQ(host::dosview::DosName("d 175202.zip"), "D1~L9OXL.ZIP");
  // The first file keeps the shared alias, the second gets one ending in K, and the file really
  // named D1~L9OXL.ZIP is reached as D1~KS1ED.ZIP. A word equal to a host name may therefore lead
  // to another file.
  const std::pair<std::string, std::string> reached[] = {
      {"D1~L9OXL.ZIP", "d 149199.zip"},
      {"d1~l9oxk.zip", "d 175202.zip"},
      {"D1~KS1ED.ZIP", "D1~L9OXL.ZIP"},
      {"C:\\ZIPS\\D1~L9OXK.ZIP", "d 175202.zip"},
  };
  for (const auto& [word, host_name] : reached) {
    SCOPED_TRACE(word);
    fs::remove(ToolsDir() + "/record.txt");
    ASSERT_EQ(Run("PKZIP -!a " + word + " RUK.PRO > NUL"), 0);
    const std::string expected =
        word.starts_with("C:") ? Zips() + "/" + host_name : "./" + host_name;
    EXPECT_EQ(Only().args, (Args{"-!a", expected, "./RUK.PRO"}));
  }

  fs::remove(ToolsDir() + "/record.txt");
  const std::string refused[] = {
      "PKZIP -!a X~Y.ZIP RUK.PRO > NUL", "PKZIP -!a C:\\ZIPS\\X~Y.ZIP RUK.PRO > NUL",
      "PKZIP -z DATA.ZIP < X~Y.ZIP",
      "PKZIP -z DATA.ZIP > x~y.zip",  // in another case: a new file
      "PKZIP -z DATA.ZIP > X~Y.ZIP",
  };
  // A refusal is not a run error, so these lines return 0 as well.
  for (const auto& line : refused) ASSERT_EQ(Run(line), 0) << line;
  EXPECT_EQ(host_.Row(1), "Path not found: X~Y.ZIP");
  EXPECT_EQ(host_.Row(2), "Path not found: C:\\ZIPS\\X~Y.ZIP");
  EXPECT_EQ(host_.Row(3), "File not found");
  // The fifth line's message is on row 4 because the fourth line was accepted and its output went
  // to a file.
  EXPECT_EQ(host_.Row(4), "Cannot write output to X~Y.ZIP: path not found");
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Field("stdout"), "file " + Zips() + "/x~y.zip");
  // The refused output must not have emptied the existing file.
  EXPECT_EQ(ReadFile(Zips() + "/X~Y.ZIP"), "zip");
}

// A shell would turn these names into commands: "$(touch INJECTED).zip" would create INJECTED, and
// "a;touch INJECTED.zip" would create INJECTED.zip. The leading "./" also keeps -rf.zip from
// looking like an option.
TEST_F(DosLine, ShellSyntaxInNamesIsNeverInterpreted) {
  const std::string names[] = {
      "a;touch INJECTED.zip", "$(touch INJECTED).zip",
      "`touch INJECTED`.zip", "x|touch INJECTED.zip",
      "x&touch INJECTED.zip", "it's \"q\".zip",
      "new\nline.zip",        "-rf.zip",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    WriteFile(Zips() + "/" + name, "zip");
    fs::remove(ToolsDir() + "/record.txt");
    ASSERT_EQ(Run("PKZIP -!a " + host::dosview::DosName(name) + " RUK.PRO > NUL"), 0);
    EXPECT_EQ(Only().args, (Args{"-!a", "./" + name, "./RUK.PRO"}));
  }
  // Syntax typed into the line itself passes as the words it is split into.
  fs::remove(ToolsDir() + "/record.txt");
  // The line is split at blanks only: quotes stay in their words and the newline stays inside
  // "x\ny".
  ASSERT_EQ(Run("PKZIP -z A;touch${IFS}INJECTED $(touch INJECTED) `touch INJECTED` a|b c&d 'q' "
                "\"r\" x\ny"),
            0);
  EXPECT_EQ(Only().args, (Args{"-z", "A;touch${IFS}INJECTED", "$(touch", "INJECTED)", "`touch",
                               "INJECTED`", "a|b", "c&d", "'q'", "\"r\"", "x\ny"}));
  // Searches the whole temporary tree, since a command could have run in a directory other than
  // the current one.
  for (const auto& entry : fs::recursive_directory_iterator(root_.Path())) {
    // What the planted commands would create.
    EXPECT_NE(entry.path().filename(), "INJECTED");
    EXPECT_NE(entry.path().filename(), "INJECTED.zip");
  }
  EXPECT_FALSE(Exists(ToolsDir() + "/INJECTED"));
}

// DOS itself looks in the current directory first; the runner does not. PKZAP exists only there
// and is not found, while PKZIP exists in both places and the one in the tools directory has to
// win.
TEST_F(DosLine, AProgramPlantedInTheCurrentDirectoryIsNeverRun) {
  for (const char* name : {"PKZAP", "pkzap.exe", "PKZIP", "pkzip.com"}) {
    const std::string path = Zips() + "/" + name;
    WriteFile(path, "#!/bin/sh\ntouch " + Zips() + "/PLANTED\n");
    // Made executable, so that a missing PLANTED file cannot be put down to permissions.
    chmod(path.c_str(), 0755);
  }
  ASSERT_EQ(Run("PKZAP -!a DATA.ZIP RUK.PRO"), 0);
  EXPECT_EQ(host_.Row(1), "Bad command or file name");
  ASSERT_EQ(Run("PKZIP -!a DATA.ZIP RUK.PRO > NUL"), 0);
  EXPECT_EQ(Only().program, "PKZIP");
  EXPECT_FALSE(Exists(Zips() + "/PLANTED"));
}

// Error is 0 in all four cases, so refused is the one field that tells a line stopped by the
// runner from a program that ran. A missing input file is refused, but an argument naming nothing
// is passed on, as the program may be meant to create it.
TEST_F(DosLine, ALineRefusedHereIsToldFromAProgramsFailure) {
  WriteFile(Zips() + "/NOTE.TXT", "a comment\n");
  struct Case {
    std::string line;
    bool refused;
  };
  const Case cases[] = {
      {"PKZAP X", true},
      {"PKZIP -z DATA.ZIP < MISSING.TXT", true},
      {"PKZIP -z C:\\NOWHERE\\DEEP\\DATA.ZIP", false},  // a path that names nothing yet
      {"PKZIP -z DATA.ZIP < NOTE.TXT > NUL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Calls the runner directly because the fixture's Run returns a plain number and would lose
    // the refused flag.
    const host::RunResult result = runner_.Run(c.line, environment_, host_.surface, queue_);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.refused, c.refused);
  }
}

// The extensions EXE, COM and BAT are dropped before the lookup. Any other extension, a path or a
// mere beginning of a name finds nothing.
TEST_F(DosLine, ProgramNamesAreFoundInAnyCaseWithOrWithoutAnExtension) {
  for (const char* word : {"pkzip", "PkZip.EXE", "PKZIP.COM", "pkzip.bat"}) {
    SCOPED_TRACE(word);
    fs::remove(ToolsDir() + "/record.txt");
    ASSERT_EQ(Run(std::string(word) + " -z DATA.ZIP > NUL"), 0);
    EXPECT_EQ(Only().program, "PKZIP");
  }
  for (const char* word : {"PKZIP.TXT", "C:\\PKZIP", "..\\PKZIP", "PK"}) {
    SCOPED_TRACE(word);
    // Puts the cursor back at the top, so each message is expected on row 1.
    host_.surface.ClearScreen();
    ASSERT_EQ(Run(std::string(word) + " -z DATA.ZIP > NUL"), 0);
    EXPECT_EQ(host_.Row(1), "Bad command or file name");
  }
}

// A host file really called NUL sits in the directory, yet the name still means the device: as
// input, as output with an extension, and as an argument, where it becomes /dev/null.
TEST_F(DosLine, AFileNamedNulIsNeitherReadNorWritten) {
  WriteFile(Zips() + "/NUL", "secret");
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP < NUL > NUL"), 0);
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP < nul: > Nul.Zip"), 0);
  ASSERT_EQ(Run("PKZIP -z NUL"), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Field("stdin"), "null");
  EXPECT_EQ(records[1].Field("stdin"), "null");
  for (const Record& record : records) EXPECT_EQ(record.Field("input"), "");
  EXPECT_EQ(records[2].args, (Args{"-z", "/dev/null"}));
  EXPECT_EQ(ReadFile(Zips() + "/NUL"), "secret");
}

// The message takes the console's current colours, 15 on 1 being 0x1F, and ends its line. That
// leaves the cursor at row 8, column 1, where the next message starts.
TEST_F(DosLine, RunnerMessagesAppearAtTheCursorEvenWithOutputToNul) {
  host_.surface.SetColor(15, 1);
  host_.surface.MoveTo(7, 1);
  ASSERT_EQ(Run("PKZAP X > NUL"), 0);
  EXPECT_EQ(host_.Row(7), "Bad command or file name");
  EXPECT_EQ(host_.Attribute(7, 1), 0x1F);
  EXPECT_EQ(host_.surface.Row(), 8);
  EXPECT_EQ(host_.surface.Column(), 1);
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP < NOTE.TXT > NUL"), 0);
  EXPECT_EQ(host_.Row(8), "File not found");
  EXPECT_TRUE(Records().empty());
}

// Opening a pipe normally waits for the other end, so a plain open would hang here until the
// alarm. Only the start of the output message is compared, because the reason after it comes from
// the system.
TEST_F(DosLine, AnInputThatIsNotAFileIsRefusedWithoutBlocking) {
  ASSERT_EQ(mkfifo((Zips() + "/PIPE").c_str(), 0600), 0);
  fs::create_directory(Zips() + "/SUB");
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP < PIPE"), 0);
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP < SUB"), 0);
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP > PIPE"), 0);  // no reader: refused too
  EXPECT_EQ(host_.Row(1), "Input not read: not a file or a device");
  EXPECT_EQ(host_.Row(2), "Input not read: not a file or a device");
  EXPECT_EQ(host_.Row(3).rfind("Cannot write output to PIPE: ", 0), 0u);
  EXPECT_TRUE(Records().empty());
}

// However long the input's name (a comment file name from the settings file), its refusal
// stays one short line at the cursor, beside the comment step's mark: the name is not
// repeated, and the program is not run.
TEST_F(DosLine, ARefusedInputsLongNameStaysOneShortLine) {
  // Even the 3000-character name makes a line of 3026 characters, below the 4096 limit, so it is
  // the file name that fails and not the line.
  struct Case {
    std::string input;
    const char* message;
  };
  const Case cases[] = {
      {std::string(3000, 'N'), "Input not read: File name too long"},
      {std::string(300, 'N') + ".TXT", "Input not read: File name too long"},
      {"C:\\ZIPS\\" + std::string(20, 'D') + "\\X.TXT", "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    host_.surface.ClearScreen();
    host_.surface.MoveTo(19, 32);
    ASSERT_EQ(Run("PKZIP -z DATA.ZIP < " + c.input + " > NUL"), 0);
    // The 31 blanks place the message at column 32. The longest one has 34 characters and ends in
    // column 65, so it fits without wrapping.
    EXPECT_EQ(host_.Row(19), std::string(31, ' ') + c.message);
    // Any text on another row would mean that the message wrapped or that a second one was
    // printed.
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(host_.Row(row).empty(), row != 19) << "row " << row;
    }
  }
  EXPECT_TRUE(Records().empty());
}

// What counts is the file a name leads to, not the name: links to the terminal or to /dev/zero are
// refused, while a link to /dev/null is accepted like NUL. The DEV link shows the same for a
// device reached through a linked directory.
TEST_F(DosLine, AnInputFromTheKeyboardOrADeviceOtherThanNulIsRefusedUnread) {
  ASSERT_EQ(symlink("/dev/tty", (Zips() + "/TTY.TXT").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (Zips() + "/ZERO.TXT").c_str()), 0);
  ASSERT_EQ(symlink("/dev", (Zips() + "/DEV").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", (Zips() + "/EMPTY.TXT").c_str()), 0);
  struct Case {
    const char* input;
    const char* message;  // empty: the program runs with the null device as its input
  };
  const Case cases[] = {
      {"CON", "Input not read: keys stay with RUK"},
      {"con:", "Input not read: keys stay with RUK"},
      {"Con.Txt", "Input not read: keys stay with RUK"},
      {"TTY.TXT", "Input not read: a device other than NUL"},
      {"ZERO.TXT", "Input not read: a device other than NUL"},
      {"C:\\ZIPS\\DEV\\tty", "Input not read: a device other than NUL"},
      {"EMPTY.TXT", ""},
      {"C:\\ZIPS\\DEV\\null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    host_.surface.ClearScreen();
    // Records are kept across cases here, so a refusal is seen as an unchanged count and a run as
    // one more.
    const std::size_t runs = Records().size();
    ASSERT_EQ(Run(std::string("PKZIP -z DATA.ZIP < ") + c.input + " > NUL"), 0);
    EXPECT_EQ(host_.Row(1), c.message);
    const auto records = Records();
    if (*c.message != '\0') {
      EXPECT_EQ(records.size(), runs);
    } else {
      ASSERT_EQ(records.size(), runs + 1);
      EXPECT_EQ(records.back().Field("stdin"), "null");
      EXPECT_EQ(records.back().Field("input"), "");
    }
  }
}

// The missing target is found before anything starts, so no record appears.
TEST_F(DosLine, ARedirectionWithoutATargetIsASyntaxError) {
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP >"), 0);
  EXPECT_EQ(host_.Row(1), "Syntax error");
  EXPECT_TRUE(Records().empty());
}

// The prefix has 9 characters, leaving 4087 for the word. One character more gives 4097 and error
// 5 with no program started; at the limit the word arrives uncut.
TEST_F(DosLine, LinesUpTo4096CharactersRunAndLongerOnesFailWithError5) {
  const std::string prefix = "PKZIP -z ";
  const std::string longest = prefix + std::string(4096 - prefix.size(), 'A');
  ASSERT_EQ(longest.size(), 4096u);
  ASSERT_EQ(Run(longest + "A"), 5);
  EXPECT_TRUE(Records().empty());
  ASSERT_EQ(Run(longest), 0);
  EXPECT_EQ(Only().args, (Args{"-z", std::string(4096 - prefix.size(), 'A')}));
}

// Below a current directory deeper than PATH_MAX, an absolute host path could not be opened:
// the word goes relative to the current directory instead.
TEST_F(DosLine, DeepPathsGoRelativeToTheCurrentDirectory) {
  const DeepChain chain(Zips());
  chain.File("DATA.ZIP");
  chain.Enter();
  // Written two levels above the current directory, where the path in up_two is meant to lead.
  WriteFile("../../UP.TXT", "up");
  std::string dos = "C:\\ZIPS";
  std::string up_two;
  for (std::size_t i = 0; i < chain.Names().size(); ++i) {
    // Taken before the last two names are appended: with 10 names, at index 8, it holds the first
    // 8.
    if (i + 2 == chain.Names().size()) up_two = dos;
    dos += "\\" + host::dosview::DosName(chain.Names()[i]);
  }
  // The 40 characters leave room for the rest of a line: "PKUNZIP -dq DATA.ZIP " and "\URK-DIR >
  // NUL" together need 35.
  ASSERT_LT(dos.size() + 40, 4096u) << "one such path fits a line";
  const std::pair<std::string, Args> cases[] = {
      {"PKUNZIP -dq DATA.ZIP " + dos + "\\URK-DIR > NUL", {"-dq", "./DATA.ZIP", "./URK-DIR"}},
      {"PKZIP -z " + dos + "\\DATA.ZIP", {"-z", "./DATA.ZIP"}},
      {"PKZIP -z " + up_two + "\\UP.TXT", {"-z", "../../UP.TXT"}},
      {"PKZIP -z C:\\ZIPS\\DATA.ZIP", {"-z", Zips() + "/data.zip"}},  // short: as it is
  };
  for (const auto& [line, args] : cases) {
    fs::remove(ToolsDir() + "/record.txt");
    ASSERT_EQ(Run(line), 0) << args.back();
    EXPECT_EQ(Only().args, args);
  }
  // A redirection the runner opens itself.
  ASSERT_EQ(Run("PKZIP -z DATA.ZIP > " + dos + "\\OUT.TXT"), 0);
  // The runner's own opening of the output file has to cope with the deep path too, not just the
  // arguments it passes on.
  EXPECT_TRUE(chain.Exists("OUT.TXT"));
}

TEST_F(DosLine, AChildStartsCleanOnItsOwnTerminal) {
  // What this process holds must not reach the child: an inheritable descriptor, a
  // blocked and an ignored signal.
  const int leak = open("/dev/null", O_RDONLY);
  // The old mask is saved so that it can be put back after the run.
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigprocmask(SIG_BLOCK, &block, &old_mask);
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &old_action);
  // The result is checked only after signals and descriptor are restored, because a failing ASSERT
  // returns at once and would leave the changes to later tests.
  const int result = Run("PKZIP -z DATA.ZIP < NUL");
  sigaction(SIGUSR2, &old_action, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  close(leak);
  ASSERT_EQ(result, 0);
  Record record = Only();
  // Just the three standard descriptors: the one opened above lacks the close-on-exec flag and
  // would otherwise show up here.
  EXPECT_EQ(record.Field("fds"), "0,1,2");
  EXPECT_EQ(record.Field("blocked"), "");
  EXPECT_EQ(record.Field("ignored"), "");
  EXPECT_EQ(record.Field("leader"), "yes");
  // The program has a controlling terminal even though its standard input is NUL.
  EXPECT_EQ(record.Field("controlling"), "yes");
  EXPECT_EQ(record.Field("stderr"), "tty");
  EXPECT_EQ(record.Field("size"), "25x80");
  EXPECT_EQ(record.Field("term"), "xterm-256color");
}

TEST_F(DosLine, TheEnvironmentGivenReachesTheProgramAndReplacesAnInheritedSetting) {
  setenv("RUK_TEST_EXTRA", "inherited", 1);
  ASSERT_EQ(Run("SCAN C:\\ZIPS /NOPAUSE"), 0);
  // The value holds shell syntax and must arrive unchanged.
  environment_ = {"RUK_TEST_EXTRA=given; $(not run)"};
  ASSERT_EQ(Run("SCAN C:\\ZIPS /NOPAUSE"), 0);
  // Done before the assertions, so that a failure cannot leave the variable set for later tests.
  unsetenv("RUK_TEST_EXTRA");
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].Field("extra"), "inherited");
  EXPECT_EQ(records[1].Field("extra"), "given; $(not run)");
}

// SCAN trusts what serves at the scanning service's address: only RUK's own setting of it
// reaches a command line, never one RUK inherited.
TEST_F(DosLine, AnInheritedScanServiceNeverReachesTheProgram) {
  // Unlike RUK_TEST_EXTRA above, this variable has to be dropped even when environment_ gives no
  // replacement, so the first run reports it as unset.
  setenv("RUK_SCAN_SERVICE", "/tmp/impostor.sock", 1);
  ASSERT_EQ(Run("SCAN C:\\ZIPS /NOPAUSE"), 0);
  environment_ = {"RUK_SCAN_SERVICE=/tmp/ruk-scan-x/scan.sock"};
  ASSERT_EQ(Run("SCAN C:\\ZIPS /NOPAUSE"), 0);
  unsetenv("RUK_SCAN_SERVICE");
  const std::vector<Record> records = Records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].Field("service"), "<unset>");
  EXPECT_EQ(records[1].Field("service"), "/tmp/ruk-scan-x/scan.sock");
}

// EAGAIN is what fork reports when the process limit is reached. Running out of descriptors,
// EMFILE, is not grouped with it and gives 5.
TEST(SpawnErrorNumber, LackOfMemoryOrProcessesIsError7AndAnythingElse5) {
  EXPECT_EQ(host::runner::SpawnErrorNumber(ENOMEM), 7);
  EXPECT_EQ(host::runner::SpawnErrorNumber(EAGAIN), 7);
  EXPECT_EQ(host::runner::SpawnErrorNumber(EMFILE), 5);
  EXPECT_EQ(host::runner::SpawnErrorNumber(ENOENT), 5);
}

// A program that cannot be started comes back as the spawn's failure, its errno the one the
// error number is chosen by, its words naming the program.
TEST(SpawnOnPty, AProgramThatIsNotThereFailsWithItsErrnoAndWords) {
  host::runner::SpawnRequest request;
  request.program = "/nonexistent/ruk-no-such-program";
  request.argv = {request.program};
  // The failure has to come back to the caller as a result with ENOENT, not as a child that starts
  // and then exits with an error status.
  const base::Result<host::runner::PtyChild> spawned = host::runner::SpawnOnPty(request);
  ASSERT_FALSE(spawned.ok());
  EXPECT_EQ(spawned.failure().errno_value, ENOENT);
  EXPECT_EQ(spawned.failure().words,
            "cannot start /nonexistent/ruk-no-such-program: No such file or directory");
}

}  // namespace
}  // namespace ruk::testing

// ruk --batch: key 1's work without a terminal, as cron and pipelines run it: a new session
// with no controlling terminal, standard input that is never read, the log on standard
// output, the exit status as a virus scanner's.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/eventually.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;

// The standard antivirus test string, which scanners report by agreement as if it were a virus.
// The tests expect it under the name Eicar-Test-Signature.
const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// Reads to the end of the stream without asking for a size, so it also works for files under
// /proc. A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A newline at the end adds no empty last line, and empty text gives no lines at all, so callers
// check for that before they use back().
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct BatchResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// A batch run started as cron starts one: a session of its own (no controlling terminal),
// standard input from `input` (default the null device), both outputs to files (`output`, as
// /dev/full, in place of standard output's).
class BatchRun {
 public:
  // Starts the program at once and returns without waiting; the result comes from Wait. The input
  // descriptor stays the caller's to close.
  BatchRun(const fs::path& directory, const std::vector<std::string>& arguments, int input = -1,
           const char* output = nullptr) {
    // The outputs go beside the working directory, not into it, so they are not among the files
    // that the run works on.
    out_ = directory.parent_path() / "batch.out";
    err_ = directory.parent_path() / "batch.err";
    std::vector<std::string> words{RUK_EXECUTABLE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::vector<char*> argv;
      // The pointers lead into words, which must stay unchanged until execv has taken over.
      for (auto& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      const int in_fd = input >= 0 ? input : open("/dev/null", O_RDONLY);
      const int out_fd =
          open(output != nullptr ? output : out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err_fd = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // A freshly forked child is not a group leader, so setsid can succeed, and the new session
      // has no controlling terminal. Any step that fails ends the child here, before the program
      // could run in a wrong setting.
      if (setsid() < 0 || in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 ||
          dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || chdir(directory.c_str()) != 0) {
        // 125 and 126 differ from the statuses 0, 1 and 2 that the tests expect of the program, so
        // a failed start cannot pass for a result. _exit skips the exit handlers and buffered
        // output that the child copied from the test process.
        _exit(125);
      }
      execv(argv[0], argv.data());
      _exit(126);
    }
  }
  // A test that leaves early, by a failed assertion for example, must not leave its run behind.
  // The process is killed and then waited for, so no zombie remains.
  ~BatchRun() {
    if (!waited_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  // Two copies would both kill and wait for the same process.
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  int Pid() const { return pid_; }
  // Waits for the end and reads both outputs, which are complete only then. Call it once: a second
  // waitpid finds no child, and the status would stay -1.
  BatchResult Wait() {
    BatchResult result;
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      // A run ended by SIGTERM, signal 15, gives 143. An exit with status 143 looks the same, as
      // it would in a shell.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // From here on the process id may belong to another process, so the destructor must not send
    // it a signal.
    waited_ = true;
    result.out = ReadWhole(out_);
    result.err = ReadWhole(err_);
    return result;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

BatchResult RunBatch(const fs::path& directory,
                     const std::vector<std::string>& arguments = {"--batch"}) {
  BatchRun run(directory, arguments);
  return run.Wait();
}

// An archive made by Python's zipfile: name -> content ("dir/" for a stored directory).
void MakeArchive(const fs::path& path,
                 const std::vector<std::pair<std::string, std::string>>& files) {
  // The names and contents follow the path as pairs. In the script sys.argv[1] is the archive, so
  // the names stand at 2, 4 and so on, each with its content right after it. Contents travel as
  // arguments and therefore cannot hold a zero byte.
  std::vector<std::string> words{"python3", "-c",
                                 "import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    for i in range(2, len(sys.argv), 2):\n"
                                 "        z.writestr(sys.argv[i], sys.argv[i + 1])\n",
                                 path.string()};
  for (const auto& [name, content] : files) {
    words.push_back(name);
    words.push_back(content);
  }
  // The assertion ends only this function; the calling test goes on, although marked as failed.
  ASSERT_EQ(RunProcess(words), 0) << path;
}

// Settings in file order: comment, comment file, scan, no memory check, all files, no
// report, sound.
const std::vector<std::string> kScanAll = {"No", "", "Yes", "Yes", "Yes", "Yes", "No"};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Rejects every control character but the newline, so tabs, carriage returns and escape sequences
// count as faults. Bytes from 0x80 up pass: the cast keeps them from being negative, and so below
// 0x20, where char is signed.
bool AllPlainText(const std::string& text) {
  for (const char c : text) {
    if (c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return false;
  }
  return true;
}

// The common ground of the batch tests: a session that owns the working directory, and an
// environment fixed before any run so that the child processes inherit it.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    // No daemon of this machine's: the test signature alone decides.
    setenv("RUK_CLAMD_SOCKET", "", 1);
    // A database set in the tester's own environment would change which signatures are found.
    unsetenv("RUK_SCAN_DATABASE");
  }
  const fs::path& Dir() const { return session.WorkDirectory(); }

  // A Java-style archive (files only in subdirectories), an infected one and one that is not
  // an archive at all.
  void MakeMixedDirectory() {
    // The directories org/ and org/acme/ are stored as entries, and org/ holds no file of its own.
    // That is what brings up the error 53 line in the log.
    MakeArchive(Dir() / "JAR.ZIP", {{"org/", ""}, {"org/acme/", ""}, {"org/acme/A.CLS", "class"}});
    MakeArchive(Dir() / "EVIL.ZIP", {{"EICAR.COM", kEicar}, {"README.TXT", "hello"}});
    session.WriteFile("NOTZIP.ZIP", "this is not an archive");
  }

  // What the run left that a run must not leave.
  void ExpectNothingLeft() const {
    // URK-DIR is where archives are extracted and RUK.PRO marks a running program. Either of them
    // left behind means that the run did not clean up.
    EXPECT_FALSE(fs::exists(Dir() / "URK-DIR"));
    EXPECT_FALSE(fs::exists(Dir() / "RUK.PRO"));
  }

  TmuxSession session;
};

// One run over a sound, an infected and a damaged archive, then two shorter runs for the remaining
// comment results. Status 2 shows that a failure outranks a finding.
TEST_F(Batch, EveryLineKindOfARun) {
  MakeMixedDirectory();
  session.WriteSettings({"Yes", "NOTE.TXT", "Yes", "Yes", "Yes", "Yes", "No"});
  session.WriteFile("NOTE.TXT", "a comment\n");
  const BatchResult result = RunBatch(Dir());
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(AllPlainText(result.out)) << result.out;
  const std::vector<std::string> lines = LinesOf(result.out);
  ASSERT_FALSE(lines.empty());
  for (const char* expected : {
           "JAR.ZIP: stamp: Completed",
           "JAR.ZIP: comment: Completed",
           "EVIL.ZIP: SCAN: Infected: EICAR.COM -- Eicar-Test-Signature",
           "EVIL.ZIP: SCAN: Files scanned: 3   Infected: 1",
           "NOTZIP.ZIP: stamp: Failed (PKZIP ended with status ",
           "NOTZIP.ZIP: comment: Failed (PKZIP ended with status ",
           "NOTZIP.ZIP: PKUNZIP could not extract all of NOTZIP.ZIP: not fully scanned",
       }) {
    EXPECT_TRUE(Contains(result.out, expected)) << expected << "\n" << result.out;
  }
  // A directory with no file of its own is a line naming the error and where; the run goes on.
  const std::regex no_files(
      R"(JAR\.ZIP: File not found \(error 53\) while deleting C:\\.*\\URK-DIR\\org\\\*\.\*.*)");
  bool named = false;
  for (const std::string& line : lines) named = named || std::regex_match(line, no_files);
  EXPECT_TRUE(named) << result.out;
  // NOTZIP.ZIP fails at the stamp, at the comment and at the extraction, yet it counts as one
  // failed file.
  EXPECT_EQ(lines.back(), "ruk: 3 files processed, 1 failed, 1 infected!");
  ExpectNothingLeft();

  // The comment cleared, and a comment file that is not there.
  session.WriteSettings({"No", "", "No", "", "", "", "No"});
  // With No as the first setting the comment line reads None. The newline in the expected text
  // makes sure that nothing follows it.
  const BatchResult cleared = RunBatch(Dir());
  EXPECT_TRUE(Contains(cleared.out, "JAR.ZIP: comment: None\n")) << cleared.out;
  session.WriteSettings({"Yes", "GONE.TXT", "No", "", "", "", "No"});
  const BatchResult missing = RunBatch(Dir());
  EXPECT_TRUE(Contains(missing.out, "JAR.ZIP: comment: Failed (File not found)\n")) << missing.out;
  EXPECT_EQ(missing.status, 2);
}

TEST_F(Batch, QuietSaysOnlyFindingsFailuresAndTheSummary) {
  MakeMixedDirectory();
  session.WriteSettings(kScanAll);
  const BatchResult result = RunBatch(Dir(), {"--batch", "--quiet"});
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  const std::vector<std::string> lines = LinesOf(result.out);
  // Checks both ways: first that no line of another kind slipped through, then below that the
  // finding and the failure are really there. An empty log would pass the loop alone.
  for (const std::string& line : lines) {
    const bool kept = Contains(line, ": Failed (") || Contains(line, ": SCAN: Infected: ") ||
                      Contains(line, "could not") || line.starts_with("ruk: ");
    EXPECT_TRUE(kept) << line;
  }
  EXPECT_TRUE(Contains(result.out, "EVIL.ZIP: SCAN: Infected: EICAR.COM")) << result.out;
  EXPECT_TRUE(Contains(result.out, "NOTZIP.ZIP: stamp: Failed")) << result.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "ruk: 3 files processed, 1 failed, 1 infected!");
}

// One run of the program: the archives to make, whether there is a settings file, and what the
// exit status and both outputs must then be.
struct StatusCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> archives;  // name -> "eicar", "bad", "ok"
  bool settings;
  int status;
  std::string last_line;  // of standard output
  std::string error;      // a part of standard error ("" for none)
};

class ExitStatuses : public Batch, public ::testing::WithParamInterface<StatusCase> {};

// Builds the directory from the case, runs over it and compares the status, the last log line and
// standard error. An empty last_line means that nothing may be logged at all.
TEST_P(ExitStatuses, AreAVirusScannersAndTheSummarySaysWhy) {
  const StatusCase& c = GetParam();
  if (c.settings) session.WriteSettings(kScanAll);
  for (const auto& [name, kind] : c.archives) {
    if (kind == "bad") {
      session.WriteFile(name, "not an archive");
    } else {
      // One file per archive, holding either the test string or plain text, so an archive counts
      // as infected or as clean but never as both.
      MakeArchive(Dir() / name,
                  {{kind == "eicar" ? "EICAR.COM" : "A.TXT", kind == "eicar" ? kEicar : "text"}});
    }
  }
  // The directory is given as a dot, which must work like leaving it out.
  const BatchResult result = RunBatch(Dir(), {"--batch", "."});
  EXPECT_EQ(result.status, c.status) << result.out << result.err;
  const std::vector<std::string> lines = LinesOf(result.out);
  EXPECT_EQ(lines.empty() ? "" : lines.back(), c.last_line) << result.out;
  if (c.error.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_TRUE(Contains(result.err, c.error)) << result.err;
  }
  ExpectNothingLeft();
}

// Status 0 means clean, 1 an infection and 2 a failure, and 2 wins when both occur. A directory
// without archives is a success, but missing settings are a failure reported on standard error
// with an empty log.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatuses,
    ::testing::Values(
        StatusCase{"Clean",
                   {{"A.ZIP", "ok"}, {"B.ZIP", "ok"}},
                   true,
                   0,
                   "ruk: 2 files successfully processed!",
                   ""},
        StatusCase{"Found",
                   {{"A.ZIP", "ok"}, {"B.ZIP", "eicar"}},
                   true,
                   1,
                   "ruk: 2 files processed, 1 infected!",
                   ""},
        StatusCase{"Failed",
                   {{"A.ZIP", "ok"}, {"B.ZIP", "bad"}},
                   true,
                   2,
                   "ruk: 2 files processed, 1 failed!",
                   ""},
        StatusCase{"FoundAndFailed",
                   {{"A.ZIP", "eicar"}, {"B.ZIP", "bad"}},
                   true,
                   2,
                   "ruk: 2 files processed, 1 failed, 1 infected!",
                   ""},
        StatusCase{"NoArchives", {}, true, 0, "ruk: No ZIP files in current directory!", ""},
        StatusCase{"NoSettings",
                   {{"A.ZIP", "ok"}},
                   false,
                   2,
                   "",
                   "ruk: cannot start: File not found (error 53) while reading the settings "
                   "file RUK.CFG"}),
    [](const ::testing::TestParamInfo<StatusCase>& param) { return param.param.name; });

TEST_F(Batch, UnreadableSettingsEndTheRunBeforeAnyArchive) {
  MakeArchive(Dir() / "A.ZIP", {{"A.TXT", "text"}});
  const std::string before = ReadWhole(Dir() / "A.ZIP");
  // A directory in the place of the settings file cannot be read as one even by root, for whom
  // taking away read permission would change nothing.
  fs::create_directory(Dir() / "RUK.CFG");
  const BatchResult result = RunBatch(Dir());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(Contains(result.err, "ruk: cannot start: ")) << result.err;
  EXPECT_TRUE(Contains(result.err, "settings file RUK.CFG")) << result.err;
  // Stamping rewrites an archive, so equal bytes show that the run stopped before that step.
  EXPECT_EQ(ReadWhole(Dir() / "A.ZIP"), before) << "the archive was not touched";
  ExpectNothingLeft();
}

TEST_F(Batch, WorksInTheDirectoryItIsGivenOrSaysWhyNot) {
  // The name holds a blank and an apostrophe, which would break a command line put together
  // without proper quoting.
  const fs::path other = session.MakeDirectory("other place's");
  MakeArchive(other / "A.ZIP", {{"A.TXT", "text"}});
  // The settings exist only in the other directory, so a successful run must have read them there
  // and not where it was started.
  std::ofstream(other / "RUK.CFG", std::ios::binary) << TmuxSession::SettingsBytes(kScanAll);
  const BatchResult there = RunBatch(Dir(), {"--batch", other.string()});
  EXPECT_EQ(there.status, 0) << there.out << there.err;
  EXPECT_TRUE(Contains(there.out, "A.ZIP: SCAN: Directory: ")) << there.out;
  EXPECT_FALSE(fs::exists(other / "RUK.PRO"));

  const BatchResult nowhere = RunBatch(Dir(), {"--batch", (Dir() / "none").string()});
  EXPECT_EQ(nowhere.status, 2);
  EXPECT_EQ(nowhere.out, "");
  EXPECT_TRUE(Contains(nowhere.err, "ruk: cannot enter ")) << nowhere.err;
}

// Standard input is a pipe with keys in it, kept open: a run that read it would take them,
// and one that waited for a key would never end.
TEST_F(Batch, NeedsNoTerminalAndNeverReadsItsInput) {
  MakeArchive(Dir() / "A.ZIP", {{"org/", ""}, {"org/A.TXT", "text"}});
  session.WriteSettings(kScanAll);
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  // These keys would choose the first menu entry if the run took its input for a keyboard.
  ASSERT_EQ(write(keys[1], "1\n", 2), 2);
  BatchRun run(Dir(), {"--batch"}, keys[0]);
  const BatchResult result = run.Wait();
  // The writing end stays open until the run is over, so a read there would have waited for more
  // keys instead of seeing the end of the input.
  close(keys[1]);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "") << "standard error is no terminal: no progress line";
  char left[4] = {};
  // If the run had taken the keys, a blocking read could wait forever while some process still
  // held the writing end. Without blocking, the read returns something other than 2 and the check
  // fails.
  fcntl(keys[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(read(keys[0], left, sizeof left), 2) << "the keys are still there";
  close(keys[0]);
  ExpectNothingLeft();
}

// A log that cannot be written does not cut the run short, and is not a success.
TEST_F(Batch, ALogThatCannotBeWrittenIsAFailureAfterAWholeRun) {
  // Every write to /dev/full fails as if the disk were full.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  MakeArchive(Dir() / "A.ZIP", {{"A.TXT", "text"}});
  session.WriteSettings(kScanAll);
  BatchRun run(Dir(), {"--batch"}, -1, "/dev/full");
  // Only err is of use here: the log went to /dev/full, so batch.out was not written by this run.
  const BatchResult result = run.Wait();
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.err, "the log could not be written")) << result.err;
  ExpectNothingLeft();
}

// Standard error a terminal (script's): the progress line is kept there and erased at the
// end; the log stays plain.
TEST_F(Batch, KeepsAProgressLineOnAStandardErrorThatIsATerminal) {
  if (RunProcess({"sh", "-c", "command -v script >/dev/null"}) != 0) {
    GTEST_SKIP() << "script is not installed";
  }
  MakeArchive(Dir() / "A.ZIP", {{"A.TXT", "text"}});
  session.WriteSettings(kScanAll);
  // Both files lie outside the working directory, so the run does not come across them.
  const fs::path typescript = Dir().parent_path() / "typescript";
  const fs::path log = Dir().parent_path() / "log";
  // script gives the command a terminal and records what appears on it. Its option e passes on the
  // command's exit status, so the 0 expected here is the program's own. Standard output goes to
  // the log file, which leaves standard error as the only output on the terminal.
  ASSERT_EQ(RunProcess({"script", "-qec",
                        "cd " + ShellQuote(Dir().string()) + " && " + ShellQuote(RUK_EXECUTABLE) +
                            " --batch >" + ShellQuote(log.string()) + " </dev/null",
                        typescript.string()}),
            0);
  const std::string shown = ReadWhole(typescript);
  // A carriage return and the erase sequence come before each new text, so a shorter line leaves
  // no rest of a longer one.
  EXPECT_TRUE(Contains(shown, "\r\x1b[Kstamping archive 1 of 1, A.ZIP, ")) << shown;
  EXPECT_TRUE(Contains(shown, "\r\x1b[Kscanning archive 1 of 1, A.ZIP, ")) << shown;
  EXPECT_TRUE(Contains(shown, " left\r\x1b[K")) << "erased at the end: " << shown;
  const std::string written = ReadWhole(log);
  EXPECT_TRUE(AllPlainText(written)) << written;
  EXPECT_TRUE(Contains(written, "ruk: 1 files successfully processed!\n")) << written;
}

TEST_F(Batch, WritesTheReportTheSettingsAskFor) {
  MakeArchive(Dir() / "EVIL.ZIP", {{"EICAR.COM", kEicar}});
  // The sixth setting says whether to do without a report, so No asks for one. In kScanAll it is
  // Yes.
  session.WriteSettings({"No", "", "Yes", "Yes", "Yes", "No", "No"});
  const BatchResult result = RunBatch(Dir());
  EXPECT_EQ(result.status, 1) << result.out;
  const std::string report = ReadWhole(Dir() / "VIRUS.RPT");
  EXPECT_TRUE(Contains(report, "\\URK-DIR of EVIL.ZIP ===")) << report;
  EXPECT_TRUE(Contains(report, "Infected: EICAR.COM -- Eicar-Test-Signature")) << report;

  // The first report is removed, so the check below speaks for the second run alone.
  fs::remove(Dir() / "VIRUS.RPT");
  session.WriteSettings(kScanAll);
  EXPECT_EQ(RunBatch(Dir()).status, 1);
  EXPECT_FALSE(fs::exists(Dir() / "VIRUS.RPT")) << "no report asked for";
}

TEST_F(Batch, TheDatabaseOptionChoosesTheSignatures) {
  const std::string text = "RUK BATCH OWN SIGNATURE TEST TEXT";
  std::string hex;
  for (const char c : text) {
    static const char* digits = "0123456789abcdef";
    // Without the cast a byte from 0x80 up could be negative, and the shift would then give an
    // index outside the digits. The letter R, 0x52, becomes 52.
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  const fs::path database = session.MakeDirectory("signatures") / "own.ndb";
  // A ClamAV extended signature: name, target type, offset and the bytes in hexadecimal. Type 0
  // stands for any kind of file and the asterisk for any offset, so the text is found in the
  // middle of OWN.TXT.
  std::ofstream(database) << "Ruk-Batch-Own-Test:0:*:" << hex << "\n";
  MakeArchive(Dir() / "OWN.ZIP", {{"OWN.TXT", "before " + text + " after"}});
  MakeArchive(Dir() / "EVIL.ZIP", {{"EICAR.COM", kEicar}});
  session.WriteSettings(kScanAll);

  // The chosen database replaces the usual signatures instead of adding to them: EVIL.ZIP is no
  // longer reported. The run below without the option shows the reverse.
  const BatchResult own = RunBatch(Dir(), {"--database", database.string(), "--batch"});
  EXPECT_EQ(own.status, 1) << own.out << own.err;
  EXPECT_TRUE(Contains(own.out, "OWN.ZIP: SCAN: Infected: OWN.TXT -- Ruk-Batch-Own-Test"))
      << own.out;
  EXPECT_FALSE(Contains(own.out, "EVIL.ZIP: SCAN: Infected")) << own.out;
  EXPECT_TRUE(Contains(own.out, "SCAN: Signatures: " + database.string() + ", 1 signature"))
      << own.out;

  const BatchResult standard = RunBatch(Dir(), {"--batch"});
  EXPECT_TRUE(Contains(standard.out, "EVIL.ZIP: SCAN: Infected: EICAR.COM")) << standard.out;
  EXPECT_FALSE(Contains(standard.out, "OWN.ZIP: SCAN: Infected")) << standard.out;

  // One that cannot be read: refused before any archive is touched, in both modes.
  const std::string before = ReadWhole(Dir() / "OWN.ZIP");
  // Covers both spellings of the option, with a blank and with an equals sign, and two bad
  // databases: one that does not exist and one that is empty. The second has no --batch and must
  // be refused before the program needs a terminal.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--batch", "--database", (Dir() / "none.ndb").string()},
        std::vector<std::string>{"--database=/dev/null"}}) {
    const BatchResult refused = RunBatch(Dir(), arguments);
    EXPECT_EQ(refused.status, 2) << arguments.back();
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(Contains(refused.err, "ruk: cannot use the signature database")) << refused.err;
    EXPECT_EQ(ReadWhole(Dir() / "OWN.ZIP"), before);
    ExpectNothingLeft();
  }
}

// Ended, or only a zombie waiting for its parent.
bool Gone(int pid) {
  // Signal 0 is not delivered and only tests whether the process can be signalled. The call also
  // fails for a process of another user when the test has no right to signal it, and such a
  // process counts as gone too.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
  // The program name stands in parentheses and may itself hold blanks or a parenthesis, so the
  // last one is the sure landmark. In 123 (ruk) Z the state letter follows two places after it.
  const std::size_t close = stat.rfind(')');
  // A process that ends between the two checks leaves an empty text, which also means gone.
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The processes that work in `directory`, and the scanning service of the RUK of `ruk_pid`
// (its command line ends with that process's id).
std::vector<int> ProcessesOf(const fs::path& directory, int ruk_pid) {
  std::vector<int> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    // Other entries of /proc are not processes; a process has a directory named by its number
    // alone.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::atoi(name.c_str());
    // The test process itself is left out, or it would later be waited for as a process that ought
    // to end.
    if (pid == getpid() || Gone(pid)) continue;
    std::error_code ignored;
    // Processes may vanish during the walk or refuse to be read. The error is dropped, and the
    // empty path then matches no directory.
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ignored);
    std::string command = ReadWhole(entry.path() / "cmdline");
    // The kernel puts a zero byte after each argument, the last one included, so the text ends in
    // a blank.
    for (char& c : command) c = c == '\0' ? ' ' : c;
    const bool service = Contains(command, "ruk-scan-service ") &&
                         command.ends_with(" " + std::to_string(ruk_pid) + " ");
    if (cwd == directory || service) pids.push_back(pid);
  }
  return pids;
}

class BatchDuringTheScan : public Batch {
 protected:
  // A batch run caught in the middle of an extraction that takes a while.
  void StartOnABigArchive() {
    session.WriteSettings(kScanAll);
    // 400 MiB of zeros pack into a small archive but take a while to write out again, which leaves
    // time to act during the extraction.
    ASSERT_EQ(RunProcess({"python3", "-c",
                          "import sys, zipfile\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, "
                          "compresslevel=1) as z:\n"
                          "    with z.open('ZEROS.BIN', 'w') as f:\n"
                          "        for _ in range(400): f.write(bytes(1 << 20))\n",
                          (Dir() / "BIG.ZIP").string()}),
              0);
    // The run starts here and not in SetUp, so that the settings and the archive are in place
    // first.
    run.emplace(Dir(), std::vector<std::string>{"--batch"});
    ASSERT_TRUE(testing::Eventually([&] { return fs::exists(Dir() / "URK-DIR" / "ZEROS.BIN"); },
                                    std::chrono::seconds(30), std::chrono::milliseconds(5)))
        << "the extraction has begun";
  }
  // Empty until StartOnABigArchive has run. As a member of the derived class it is destroyed
  // before session, so a run still going is killed while its working directory's owner still
  // exists.
  std::optional<BatchRun> run;
};

TEST_F(BatchDuringTheScan, ASecondRukIsRefusedAndASignalEndsTheRunAsAtTheScreen) {
  StartOnABigArchive();
  // An assertion that fails in the helper returns only from the helper. Without this check the
  // test would go on and use a run that may never have started.
  if (HasFatalFailure()) return;
  const BatchResult second = RunBatch(Dir());
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(Contains(second.err, "another RUK")) << second.err;

  const int ruk = run->Pid();
  // Collected before the signal, because once the program has ended its helpers might no longer be
  // recognised by their directory.
  std::vector<int> others = ProcessesOf(Dir(), ruk);
  std::erase(others, ruk);
  EXPECT_FALSE(others.empty()) << "the unarchiver and the scanning service run";
  ASSERT_EQ(kill(ruk, SIGTERM), 0);
  const BatchResult ended = run->Wait();
  // The status is 143, whether the program was ended by the signal or exited with that number
  // itself.
  EXPECT_EQ(ended.status, 128 + SIGTERM) << ended.out << ended.err;
  for (const int pid : others) {
    // The helpers may end slightly after the program, so each is given some time instead of being
    // checked once.
    EXPECT_TRUE(testing::Eventually([&] { return Gone(pid); })) << "process " << pid << " left";
  }
  EXPECT_FALSE(fs::exists(Dir() / "URK-DIR"));
}

TEST_F(Batch, IsRefusedWhereAnInteractiveRukWorks) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  MakeArchive(Dir() / "A.ZIP", {{"A.TXT", "text"}});
  session.WriteSettings(kScanAll);
  const std::string before = ReadWhole(Dir() / "A.ZIP");
  session.StartRuk();
  // The menu must be up before the batch run starts, or the two could race for the directory.
  const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  const BatchResult result = RunBatch(Dir());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(Contains(result.err, "another RUK")) << result.err;
  EXPECT_EQ(ReadWhole(Dir() / "A.ZIP"), before);
  EXPECT_TRUE(fs::exists(Dir() / "RUK.PRO")) << "the interactive run's marker stays";
  // Leaves the interactive program in the usual way: 5 from the menu, then a key for the prompt
  // that follows.
  session.Type("5");
  session.Type("x");
  EXPECT_TRUE(session.WaitForExit().has_value());
}

// The numbers of a closing summary, in order.
std::vector<int> NumbersOf(const std::string& text) {
  std::vector<int> numbers;
  // The iterators keep a pointer to this expression, so it must outlive the loop. For a summary of
  // 3 files processed, 1 failed, 1 infected the result is 3, 1, 1.
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoi(it->str()));
  }
  return numbers;
}

// Java-shaped archives, one damaged and one infected: the unattended run counts what the
// interactive run of a copy of the same directory counts.
TEST_F(Batch, CountsAsTheInteractiveRunOfTheSameArchives) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const fs::path copy = session.MakeDirectory("copy");
  for (const fs::path& directory : {Dir(), copy}) {
    // Both directories get archives from the same script with the same arguments: four in all, one
    // infected and one damaged.
    ASSERT_EQ(RunProcess({"python3", std::string(RUK_SOURCE_DIR) + "/bench/java_archives.py",
                          directory.string(), "4", "--infected", "1", "--damaged", "1", "--min",
                          "20", "--max", "40"}),
              0);
    std::ofstream(directory / "RUK.CFG", std::ios::binary) << TmuxSession::SettingsBytes(kScanAll);
  }
  const BatchResult batch = RunBatch(Dir());
  EXPECT_EQ(batch.status, 2) << batch.out << batch.err;
  const std::vector<std::string> lines = LinesOf(batch.out);
  ASSERT_FALSE(lines.empty());
  // Four files, one failed and one infected. The number of each kind is fixed here first, so the
  // comparison with the screen cannot succeed with two equally wrong counts.
  EXPECT_EQ(NumbersOf(lines.back()), (std::vector<int>{4, 1, 1})) << lines.back();

  session.StartRuk("main", copy);
  const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  session.Type("1");
  // Every box and prompt takes a key until the program has ended.
  std::optional<int> status;
  // The number of prompts is not known beforehand, so a key is typed again and again. The wait of
  // a quarter of a second for the exit sets the pace, which is why the pause between tries is
  // zero.
  testing::Eventually(
      [&] {
        session.Type("x");
        status = session.WaitForExit("main", std::chrono::milliseconds(250));
        return status.has_value();
      },
      std::chrono::seconds(120), std::chrono::milliseconds(0));
  ASSERT_TRUE(status.has_value());
  // The summary is read from the screen after the program has ended. Only its numbers are
  // compared, as its wording need not match the log's.
  const Screen last = session.Capture();
  EXPECT_EQ(NumbersOf(last.Text(19, 10, 60)), NumbersOf(lines.back())) << last.Picture();
}

}  // namespace
}  // namespace ruk::e2e

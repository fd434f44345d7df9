// The command line of the built `ruk`, run as a child with no terminal: --help and
// --version answer before the terminal is looked at, anything else is refused.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A status of -1 means no exit code was obtained: fork or waitpid failed, or a signal ended the
// child. No test expects -1, so a crash can't pass for an answer.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that can't be opened reads as an empty string. Run relies on this when `stdout_path` is
// given, because the usual output file is then never created.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Arguments : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string rather
    // than a literal.
    std::string pattern = (fs::temp_directory_path() / "ruk-args-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // The captured outputs go in root_, one level above, so that Leftovers doesn't count them as
    // files ruk made.
    work_ = root_ / "work";
    fs::create_directory(work_);
    // An archive, so that a run that started would leave its marker behind.
    std::ofstream(work_ / "ONE.ZIP", std::ios::binary)
        << std::string("PK\x05\x06", 4) + std::string(18, '\0');
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs ruk in the work directory, standard input from /dev/null, both outputs to files.
  // `stdout_path` replaces the file standard output goes to (as /dev/full).
  Result Run(const std::vector<std::string>& arguments, const char* stdout_path = nullptr) const {
    // The pointers borrow from `arguments`, which outlives the call; execv takes non-const
    // pointers, hence the casts.
    std::vector<char*> argv{const_cast<char*>(RUK_EXECUTABLE)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const fs::path out = root_ / "out", err = root_ / "err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int in_fd = open("/dev/null", O_RDONLY);
      const int out_fd = open(stdout_path != nullptr ? stdout_path : out.c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Descriptors are opened before any is replaced, and chdir comes before execv, so a relative
      // RUK_EXECUTABLE would be looked up from the work directory.
      if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
          dup2(err_fd, 2) < 0 || chdir(work_.c_str()) != 0) {
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time. 125 marks a failed setup and 126 a failed execv; no
        // test expects either.
        _exit(125);
      }
      execv(argv[0], argv.data());
      _exit(126);
    }
    Result result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
    }
    // Read only after the wait, when the child has finished writing.
    result.out = ReadWhole(out);
    result.err = ReadWhole(err);
    return result;
  }

  // What ruk left in its directory besides the archive.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) {
      if (entry.path().filename() != "ONE.ZIP") names.push_back(entry.path().filename());
    }
    return names;
  }

  fs::path root_;
  fs::path work_;
};

TEST_F(Arguments, VersionPrintsTheProjectVersion) {
  const Result result = Run({"--version"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, std::string("ruk ") + RUK_VERSION + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Arguments, HelpPrintsTheUsageAndTheOptions) {
  const Result result = Run({"--help"});
  EXPECT_EQ(result.status, 0);
  // rfind with position 0 can match only at the start, so the usage must be the very first output.
  EXPECT_EQ(result.out.rfind("Usage: ruk [--database PATH]\n", 0), 0u) << result.out;
  for (const char* option : {"--batch", "--quiet", "--database"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  EXPECT_NE(result.out.find("--version"), std::string::npos);
  EXPECT_NE(result.out.find("ruk(1)"), std::string::npos);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Arguments, OutputThatCannotBeWrittenIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* option : {"--help", "--version"}) {
    // Every write to /dev/full fails for lack of space, while standard error still goes to its
    // file.
    const Result result = Run({option}, "/dev/full");
    EXPECT_EQ(result.status, 1) << option;
    EXPECT_NE(result.err.find("cannot write to standard output"), std::string::npos)
        << option << ": " << result.err;
  }
}

// Status 1 without the usage tells a missing terminal from a refused argument, which gives status
// 2 with it.
TEST_F(Arguments, NoArgumentsGoesOnToTheTerminalCheck) {
  const Result result = Run({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("needs an interactive terminal"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Usage"), std::string::npos) << result.err;
}

struct Refused {
  std::vector<std::string> arguments;
  std::string shown;  // how the refused argument is named on standard error
};

// Arguments already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class RefusedArguments : public Arguments, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedArguments, AreRefusedWithTheUsageOnStandardError) {
  const Result result = Run(GetParam().arguments);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // The quotes make even the empty argument findable, as ''.
  EXPECT_NE(result.err.find("'" + GetParam().shown + "'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Usage: ruk [--database PATH]\n"), std::string::npos) << result.err;
  for (const char c : result.err) {
    // Bytes from 80h up fail whether char is signed or not: they are negative in one case and
    // above 7Eh in the other.
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "raw byte in: " << result.err;
  }
  EXPECT_TRUE(Leftovers().empty());
}

// With several arguments, `shown` is the one at fault, not always the first: "--help extra" names
// extra. A repeated option is named without its value, so "--database=y" shows as --database. In
// the last case each control or non-ASCII byte becomes four visible characters: 1Bh is shown as
// \x1B, and the two bytes C3h A9h are escaped separately.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArguments,
    ::testing::Values(Refused{{"-h"}, "-h"}, Refused{{"--verbose"}, "--verbose"},
                      Refused{{"/tmp/zips"}, "/tmp/zips"}, Refused{{""}, ""}, Refused{{"--"}, "--"},
                      Refused{{"--help", "extra"}, "extra"},
                      Refused{{"--version", "--help"}, "--help"}, Refused{{"--HELP"}, "--HELP"},
                      Refused{{"--quiet"}, "--quiet"}, Refused{{"--batch", "A", "B"}, "B"},
                      Refused{{"--batch", "--database"}, "--database"},
                      Refused{{"--database", "x", "--database=y"}, "--database"},
                      Refused{{"--batch", "--verbose"}, "--verbose"},
                      Refused{{"\x1b]2;title\x07\xC3\xA9"}, "\\x1B]2;title\\x07\\xC3\\xA9"}));

}  // namespace

/*
 * Drives real interactive shells by typing at them and checks what they leave behind. An empty
 * command line starts the shell named by SHELL, and since that call returns only when the shell
 * ends, the keys come from a second thread that watches the screen to pace itself. HOME and TMPDIR
 * point at temporary directories meanwhile, so the tester's own start-up files play no part.
 * Afterwards the tests look at the directory changes reported to the program, at files the shell
 * wrote, or at the screen.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/runner/runner_fixture.h"
#include "tests/support/deep_chain.h"

namespace ruk::testing {
namespace {

namespace fs = std::filesystem;

// A test name part from a shell path and what is typed: "bash_EXIT", "zsh_CtrlD".
std::string NamePart(std::string_view shell, std::string_view typed) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is kept whole.
  // "/bin/bash" with "EXIT\r" gives "bash_EXIT": the carriage return is dropped, as GoogleTest
  // accepts only letters, digits and underscores here.
  std::string name(shell.substr(shell.rfind('/') + 1));
  name += '_';
  for (char c : typed) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    if (c == '\x04') name += "CtrlD";
  }
  return name;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. An
    // unset variable leaves old_ empty, so that the destructor unsets it again instead of making
    // it empty.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

class InteractiveShell : public RunnerTest {
 protected:
  InteractiveShell() : home_env_("HOME", home_.Path()), tmp_env_("TMPDIR", tmp_.Path()) {
    fs::create_directory(Zips() + "/OTHER");
    fs::create_directory(home_.Path() + "/zdot");
    // SIGALRM ends the whole test process if a shell hangs; the destructor cancels the alarm so
    // that it cannot hit a later test.
    alarm(60);
  }
  ~InteractiveShell() override { alarm(0); }

  // Runs the empty line while `keys` are typed, a group at a time: the first once the shell
  // has shown something, each next one once the shell has echoed the one before.
  int RunTyping(const std::vector<std::vector<std::string>>& groups) {
    // The thread must be running before Run, which blocks until the shell ends, and it is joined
    // before the result is returned because it uses the fixture's members.
    std::thread typist([this, groups] {
      std::string echo;
      for (const auto& group : groups) {
        host_.surface.WaitUntilShown([&echo](const std::string& rows) {
          // For the first group echo is empty, and an empty string is found in any text, so only
          // the test for something visible counts. Later groups also need the previous one on the
          // screen.
          return rows.find_first_not_of(" \n") != std::string::npos &&
                 rows.find(echo) != std::string::npos;
        });
        keys_.Arrive(group);
        echo.clear();
        for (const std::string& key : group) {
          // Control keys are left out because they do not show as themselves: after "cd OTHER\r"
          // the text waited for is "cd OTHER".
          if (key.size() == 1 && key[0] >= ' ') echo += key;
        }
      }
    });
    const int result = Run("");
    typist.join();
    return result;
  }

  static std::vector<std::string> Keys(std::string_view text) {
    std::vector<std::string> keys;
    for (char c : text) keys.emplace_back(1, c);
    return keys;
  }

  // The order matters: the directories must exist before the variables take their paths, and
  // destruction in reverse restores the environment before the directories are removed.
  TempDir home_, tmp_;
  ScopedEnv home_env_, tmp_env_;
};

struct ShellCase {
  const char* shell;
  const char* leave;  // typed to end the shell
};

class EachShell : public InteractiveShell, public ::testing::WithParamInterface<ShellCase> {};
class DeepShell : public InteractiveShell, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachShell, TheDirectoryWhereTheShellEndedBecomesTheProgramsOwn) {
  if (!Exists(GetParam().shell)) GTEST_SKIP() << GetParam().shell << " is not installed";
  ScopedEnv shell("SHELL", GetParam().shell);
  ASSERT_EQ(RunTyping({Keys("cd OTHER\r"), Keys(GetParam().leave)}), 0);
  // Exactly one change is expected, and its path is canonical, with any symbolic links in the
  // temporary path resolved.
  EXPECT_EQ(changes_, std::vector<std::string>{fs::canonical(Zips() + "/OTHER").string()});
  EXPECT_TRUE(fs::is_empty(tmp_.Path())) << "the start-up files are removed";
}

// The shells themselves know only the lower-case exit, so the other spellings can end a shell only
// because the runner provides for them.
INSTANTIATE_TEST_SUITE_P(
    Shells, EachShell,
    ::testing::Values(ShellCase{"/bin/bash", "EXIT\r"}, ShellCase{"/bin/bash", "Exit\r"},
                      ShellCase{"/bin/bash", "exit\r"}, ShellCase{"/bin/bash", "\x04"},  // Ctrl+D
                      ShellCase{"/bin/bash", "eXiT\r"}, ShellCase{"/bin/dash", "EXIT\r"},
                      ShellCase{"/bin/dash", "exit\r"}, ShellCase{"/bin/dash", "ExiT\r"},
                      ShellCase{"/bin/zsh", "EXIT\r"}, ShellCase{"/bin/zsh", "eXIT\r"},
                      ShellCase{"/bin/zsh", "\x04"}),
    [](const auto& test) {
      // The index keeps names unique even where NamePart reduces two cases to the same text; the
      // first is "bash_EXIT_0".
      return NamePart(test.param.shell, test.param.leave) + "_" + std::to_string(test.index);
    });

// The shell's last directory comes back whole however deep it is (~4,400 bytes): the shell
// walks down a chain with one directory a level until there is none (cd -P: dash's plain cd
// goes by the whole path).
TEST_P(DeepShell, ADirectoryDeeperThanAPathComesBackWhole) {
  if (!Exists(GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
  ScopedEnv shell("SHELL", GetParam());
  const DeepChain chain(fs::canonical(Zips() + "/OTHER").string());
  // At the bottom n* matches nothing, so cd fails, or zsh rejects the pattern, and the loop ends.
  // EXIT may be typed while the loop still runs; it waits in the terminal's input until the shell
  // reads again.
  ASSERT_EQ(RunTyping({Keys("cd OTHER\r"), Keys("while cd -P n*;do :;done\r"), Keys("EXIT\r")}), 0);
  EXPECT_EQ(changes_, std::vector<std::string>{chain.Path()});
}

INSTANTIATE_TEST_SUITE_P(Shells, DeepShell,
                         ::testing::Values("/bin/bash", "/bin/dash", "/bin/zsh"));

struct StartUpCase {
  const char* shell;
  const char* user_file;  // in HOME
  const char* variable;   // the user's own setting RUK's start-up must keep ("" none)
  // A path below HOME, with its leading slash; the full value is put together in the test, since
  // the temporary HOME is not known when the cases are listed.
  const char* value;
};

class UserStartUp : public InteractiveShell, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(UserStartUp, TheUsersOwnStartUpIsReadAndTheirSettingsKept) {
  const StartUpCase& c = GetParam();
  if (!Exists(c.shell)) GTEST_SKIP() << c.shell << " is not installed";
  ScopedEnv shell("SHELL", c.shell);
  const std::string value = c.value[0] == '\0' ? "" : home_.Path() + c.value;
  // Optional, so that a case without a variable sets nothing, while one that is set lasts until
  // the shell has ended.
  std::optional<ScopedEnv> setting;
  if (c.variable[0] != '\0') setting.emplace(c.variable, value);
  // The file's only effect is a marker in HOME, whose presence afterwards proves that the shell
  // read it.
  WriteFile(home_.Path() + "/" + c.user_file, "touch \"$HOME/startup-was-read\"\n");
  // For ENV this types echo "${ENV-none}" > setting.txt, which writes "none" if the variable was
  // unset and otherwise its value as the shell sees it. Without a variable, true is a harmless
  // line to type.
  const std::string show = c.variable[0] == '\0'
                               ? "true"
                               : std::string("echo \"${") + c.variable + "-none}\" > setting.txt";
  ASSERT_EQ(RunTyping({Keys(show + "\r"), Keys("EXIT\r")}), 0);
  EXPECT_TRUE(Exists(home_.Path() + "/startup-was-read"));
  if (c.variable[0] != '\0') {
    EXPECT_EQ(ReadFile(Zips() + "/setting.txt"), value + "\n");
  }
  EXPECT_TRUE(changes_.empty()) << "the shell ended where the program is";
}

INSTANTIATE_TEST_SUITE_P(Shells, UserStartUp,
                         ::testing::Values(StartUpCase{"/bin/bash", ".bashrc", "", ""},
                                           StartUpCase{"/bin/dash", ".shrc", "ENV", "/.shrc"},
                                           StartUpCase{"/bin/zsh", ".zshrc", "", ""},
                                           StartUpCase{"/bin/zsh", "zdot/.zshrc", "ZDOTDIR",
                                                       "/zdot"}),
                         [](const auto& test) {
                           return NamePart(test.param.shell, test.param.variable) + "_" +
                                  std::to_string(test.index);
                         });

TEST_F(InteractiveShell, ItsOutputLandsOnTheScreenFromTheCursor) {
  if (!Exists("/bin/bash")) GTEST_SKIP() << "bash is not installed";
  ScopedEnv shell("SHELL", "/bin/bash");
  host_.surface.MoveTo(5, 1);
  ASSERT_EQ(RunTyping({Keys("echo hi-there\r"), Keys("EXIT\r")}), 0);
  bool found = false;
  // The whole row must match, so the typed line "echo hi-there" does not count as output. The row
  // itself is not fixed, as prompts take up rows too.
  for (int row = 5; row <= 25; ++row) found = found || host_.Row(row) == "hi-there";
  EXPECT_TRUE(found) << host_.cells.Dump();
  for (int row = 1; row < 5; ++row) EXPECT_EQ(host_.Row(row), "");
}

TEST_F(InteractiveShell, AShellWithoutAKnownStartUpStillRuns) {
  AddTool("RECORD");
  ScopedEnv shell("SHELL", ToolsDir() + "/RECORD");
  // RECORD ends by itself when its input is a terminal, so nothing needs typing. Its empty
  // argument list shows that an unknown shell is given no start-up options.
  ASSERT_EQ(Run(""), 0);
  const auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].args.empty());
  EXPECT_EQ(records[0].Field("stdin"), "tty");
  EXPECT_TRUE(changes_.empty());
}

}  // namespace
}  // namespace ruk::testing

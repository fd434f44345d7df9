// While the shell of key 4 sits idle, the screen still answers the terminal: a resize, a
// stop and a continue show it again at once, not only when the shell next writes.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace ruk::e2e {
namespace {

const std::string kBanner = "* Type 'EXIT' to return to RUK *";

bool ShowsPrompt(const Screen& screen) {
  return screen.Row(3) == kBanner && (screen.Row(5) == "#" || screen.Row(5) == "$");
}

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

class IdleShell : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    session.WriteSettings({"No", "", "No", "", "", "", "No"});
    session.WriteEmptyZip("ONE.ZIP");
    session.StartRuk();
    const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
    ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  }

  void StartTheShell() {
    session.Type("4");
    const Screen prompt = session.WaitFor(ShowsPrompt);
    ASSERT_TRUE(ShowsPrompt(prompt)) << prompt.Picture();
  }

  void EndTheShell() {
    session.Type("EXIT");
    session.PressKey("Enter");
    const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
    EXPECT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture();
    session.Type("5");
    session.WaitForText(22, 10, " Aborted - Files NOT processed!");
    session.Type("x");
    EXPECT_EQ(session.WaitForExit(), 0);
  }

  TmuxSession session;
};

TEST_F(IdleShell, ATerminalTooSmallAndBackShowsTheShellAgain) {
  StartTheShell();
  session.Resize(60, 20);
  const Screen small = session.WaitFor(
      [](const Screen& screen) { return Shows(screen, "needs at least 80 columns"); });
  ASSERT_TRUE(Shows(small, "needs at least 80 columns")) << small.Picture();
  session.Resize(80, 25);
  const Screen back = session.WaitFor(ShowsPrompt);
  EXPECT_TRUE(ShowsPrompt(back)) << back.Picture();
  EndTheShell();
}

TEST_F(IdleShell, ContinuedAfterAStopItDrawsOverWhatOthersWrote) {
  StartTheShell();
  ASSERT_EQ(kill(session.Pid(), SIGSTOP), 0);
  session.WriteToTerminal("\x1b[H\x1b[2J[1]+  Stopped                 ruk\r\n");
  ASSERT_TRUE(
      Shows(session.WaitFor([](const Screen& s) { return Shows(s, "Stopped"); }), "Stopped"));
  ASSERT_EQ(kill(session.Pid(), SIGCONT), 0);
  const Screen back = session.WaitFor(ShowsPrompt);
  EXPECT_TRUE(ShowsPrompt(back)) << back.Picture();
  EndTheShell();
}

// A program asking for the state of a setting libvterm cannot report gets the answer of a
// terminal that does not know it, and the shell goes on.
TEST_F(IdleShell, AStatusRequestIsAnsweredAsUnknown) {
  StartTheShell();
  session.Type(
      "stty -echo -icanon min 0 time 20; printf '\\033P$q m\\033\\\\'; "
      "dd bs=64 count=1 2>/dev/null | od -An -c; stty sane");
  session.PressKey("Enter");
  const Screen answered =
      session.WaitFor([](const Screen& screen) { return Shows(screen, "P   0   $   r"); });
  EXPECT_TRUE(Shows(answered, "033   P   0   $   r 033   \\")) << answered.Picture();
  EndTheShell();
}

// Started as a pane's command, RUK's process group is orphaned: the kernel drops the stop
// its SIGTSTP handler raises, and RUK must go on reading keys.
TEST_F(IdleShell, AStopThatCannotHappenLeavesTheMenuWorking) {
  ASSERT_EQ(kill(session.Pid(), SIGTSTP), 0);
  session.Type("5");
  const Screen aborted = session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  EXPECT_EQ(aborted.Text(22, 10, 31), " Aborted - Files NOT processed!") << aborted.Picture();
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

}  // namespace
}  // namespace ruk::e2e

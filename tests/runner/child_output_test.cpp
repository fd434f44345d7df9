#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/runner/runner_fixture.h"

namespace ruk::testing {
namespace {

class ChildOutput : public RunnerTest {
 protected:
  ChildOutput() {
    for (const char* tool : {"EMIT", "FLOOD", "QUERY", "STUCK", "BGJOB", "ASK"}) AddTool(tool);
    alarm(60);  // a hung child fails the test instead of stalling the suite
  }
  ~ChildOutput() override { alarm(0); }
  cells::Cell At(int row, int column) const { return host_.cells.Get(row, column); }
};

TEST_F(ChildOutput, TextLandsAtTheCursorInTheConsoleColours) {
  host_.surface.SetColor(14, 1);
  host_.surface.MoveTo(10, 5);
  ASSERT_EQ(Run("EMIT Hello"), 0);
  EXPECT_EQ(host_.Text(10, 5, 5), "Hello");
  for (int column = 5; column < 10; ++column) EXPECT_EQ(At(10, column).attribute, 0x1E);
  EXPECT_EQ(host_.Row(9), "");
  EXPECT_EQ(host_.surface.Row(), 10);
  EXPECT_EQ(host_.surface.Column(), 10);
}

TEST_F(ChildOutput, ALineEndOnRow25ScrollsTheWholeScreen) {
  host_.surface.MoveTo(1, 1);
  host_.surface.Write("top");
  host_.surface.MoveTo(2, 1);
  host_.surface.Write("second");
  host_.surface.SetColor(7, 1);
  host_.surface.MoveTo(25, 1);
  ASSERT_EQ(Run("EMIT A%r%nB"), 0);
  EXPECT_EQ(host_.Row(1), "second");  // row 1 scrolled off
  EXPECT_EQ(host_.Row(24), "A");
  EXPECT_EQ(host_.Row(25), "B");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(At(25, column).attribute, 0x17);
  EXPECT_EQ(host_.surface.Row(), 25);
  EXPECT_EQ(host_.surface.Column(), 2);
}

TEST_F(ChildOutput, ColoursMapToTheNearestDosColours) {
  struct Case {
    const char* sequence;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"%e[31m", 0x04},            // ANSI red is DOS 4
      {"%e[1;32m", 0x0A},          // bold gives the bright foreground
      {"%e[0m", 0x07},             // back to the console's colours
      {"%e[7m", 0x70},             // reverse swaps
      {"%e[0;38;5;196m", 0x04},    // 256 colours: the nearest of 16
      {"%e[48;2;0;0;255m", 0x14},  // 24-bit background: the nearest of 8
      {"%e[4;3m", 0x14},           // underline and italics dropped
      {"%e[0;94;103m", 0x69},      // bright ANSI colours; bright background made dark
      {"%e[0;5m", 0x87},           // blinking
  };
  std::string line = "EMIT";
  for (const Case& c : cases) line += std::string(" ") + c.sequence + "X";
  ASSERT_EQ(Run(line), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].sequence);
    EXPECT_EQ(At(1, static_cast<int>(i) + 1).character, 'X');
    EXPECT_EQ(At(1, static_cast<int>(i) + 1).attribute, cases[i].attribute);
  }
}

TEST_F(ChildOutput, CharactersBecomeCodePage437) {
  // e acute, light shade, box line, a wide character, a character without a glyph.
  ASSERT_EQ(Run("EMIT %xC3%xA9%xE2%x96%x91%xE2%x94%x80%xE6%x97%xA5%xE2%x82%xAC."), 0);
  EXPECT_EQ(host_.Text(1, 1, 7), "\x82\xB0\xC4? ?.");
}

TEST_F(ChildOutput, TheAlternateScreenGivesTheBufferBack) {
  host_.surface.MoveTo(3, 1);
  host_.surface.Write("keep");
  const cells::CellBuffer before = host_.cells;
  ASSERT_EQ(Run("EMIT %e[?1049h%e[2J%e[5;5HALT%e[?1049l"), 0);
  EXPECT_EQ(host_.cells, before);
  EXPECT_EQ(host_.surface.Row(), 3);
  EXPECT_EQ(host_.surface.Column(), 5);
}

TEST_F(ChildOutput, TheTerminalAnswersTheChildsQueries) {
  host_.surface.MoveTo(5, 7);
  ASSERT_EQ(Run("ASK"), 0);
  EXPECT_EQ(host_.Text(5, 7, 7), "got 5;7");
}

TEST_F(ChildOutput, AFloodOfOutputEndsWithItsLastLinesOnScreen) {
  ASSERT_EQ(Run("FLOOD 20000"), 0);
  EXPECT_EQ(host_.Row(23), "line 19999");
  EXPECT_EQ(host_.Row(24), "line 20000");
  EXPECT_EQ(host_.Row(25), "");
  EXPECT_EQ(host_.surface.Row(), 25);
  EXPECT_EQ(host_.surface.Column(), 1);
}

TEST_F(ChildOutput, AChildThatNeverReadsItsInputDoesNotStallTheRunner) {
  // Each query's answer goes to an input nobody reads: far more than the terminal holds.
  ASSERT_EQ(Run("QUERY 100000"), 0);
  EXPECT_EQ(host_.Row(1), "done");
}

TEST_F(ChildOutput, CtrlCInterruptsTheProgramAndOtherKeysStayQueued) {
  keys_.Type("z");  // typed before the start: stays for the next reader
  std::thread typist([this] {
    // Typed while the program runs, once it has shown that it waits.
    host_.surface.WaitUntilShown(
        [](const std::string& rows) { return rows.find("waiting") != std::string::npos; });
    keys_.Arrive({"a", "\x03", "b"});
  });
  EXPECT_EQ(Run("STUCK"), 0);
  typist.join();
  EXPECT_EQ(host_.Row(1), "waiting");
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"z", "a", "b"}));
}

TEST_F(ChildOutput, ACtrlCTypedBeforeTheStartStaysQueued) {
  keys_.Type("\x03");
  ASSERT_EQ(Run("EMIT x"), 0);
  EXPECT_EQ(Remaining(), std::vector<std::string>{"\x03"});
}

TEST_F(ChildOutput, TheRunEndsWhenTheProgramExitsThoughABackgroundJobHoldsTheTerminal) {
  ASSERT_EQ(Run("BGJOB"), 0);
  // The job writes for a minute: still there, so the run did not wait for it.
  const pid_t job = static_cast<pid_t>(std::stol(ReadFile(ToolsDir() + "/bgjob.pid")));
  EXPECT_EQ(kill(job, 0), 0);
  kill(job, SIGKILL);
  EXPECT_EQ(host_.Text(1, 1, 7), "started");
}

TEST_F(ChildOutput, AProgramThatLeavesNothingBehindEndsWithoutWaitingForQuiet) {
  // Quiet and drain far longer than any run: a wait for either would show at once.
  host::runner::PtyCommandRunner slow_drain(
      ToolsDir(),
      {std::chrono::seconds(20), std::chrono::seconds(40), std::chrono::milliseconds(16)});
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(slow_drain.Run("EMIT line%r%n", {}, host_.surface, queue_).error, 0);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(host_.Text(3, 1, 4), "line") << "all output was still taken";
}

}  // namespace
}  // namespace ruk::testing

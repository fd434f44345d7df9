/*
 * Raises errors under different trap states and checks who takes them, what appears on the screen
 * and how the caller is told to resume. The armed trap, the running flag, the dispatcher and the
 * reporter are shared error state, so a test sets what it depends on before calling Raise.
 * TrapsTest swaps the failure report for one that throws, which makes a reported error visible as
 * an exception. The last two tests use the plain ProgramTest fixture instead and let the report
 * write its lines and wait for its key.
 */
#include <gtest/gtest.h>

#include <string>

#include "control/traps.h"
#include "tests/control/fake_program.h"
#include "tests/support/golden.h"

namespace ruk::testing {
namespace {

using errors::Resume;
using errors::Trap;

// What the failure report was asked to report.
struct Reported {
  errors::Failure failure;
};

class TrapsTest : public ProgramTest {
 protected:
  TrapsTest() {
    // Throwing leaves Raise at once, so a test can catch the failure and go on where the report
    // would have ended the program.
    errors::SetReporter([](const errors::Failure& failure) { throw Reported{failure}; });
  }
};

TEST(ErrorState, ADroppedStateLeavesNothingArmedRunningOrInstalled) {
  errors::ErrorState outer;
  // The recorder is installed in the outer state, before the inner one exists. It must be the one
  // receiving errors again once the inner state is gone.
  ErrorRecorder recorder;
  {
    errors::ErrorState inner;
    errors::Arm(Trap::kErrorTrap);
    errors::SetTrapRunning(true);
    // This dispatcher answers kRepeat, so the kContinue expected from Raise below also proves that
    // it is no longer installed.
    errors::SetDispatcher([](const errors::Failure&) { return Resume::kRepeat; });
  }
  EXPECT_EQ(errors::ArmedTrap(), Trap::kNone);
  EXPECT_FALSE(errors::TrapRunning());
  EXPECT_EQ(errors::Raise(errors::kIllegalFunctionCall, "testing"), Resume::kContinue);
  EXPECT_EQ(recorder.Numbers(), std::vector<int>{errors::kIllegalFunctionCall});
}

// One row of the dispatch rule: the state before Raise, the error number, and who has to take it.
struct DispatchCase {
  Trap armed;
  bool running;
  int number;
  const char* taken_by;  // "ErrorTrap", "MissingSettingsTrap" or "report"
};

TEST_F(TrapsTest, DispatchRuleChoosesTrapOrReport) {
  // The rows sit on the edges of the rule: 255 still goes to an armed trap while 256 goes to the
  // report, and a trap that is already running sends even an ordinary 53 to the report.
  const DispatchCase cases[] = {
      {Trap::kNone, false, 53, "report"},
      {Trap::kErrorTrap, false, 53, "ErrorTrap"},
      {Trap::kErrorTrap, false, 255, "ErrorTrap"},
      {Trap::kErrorTrap, false, 256, "report"},
      {Trap::kErrorTrap, true, 53, "report"},
      {Trap::kMissingSettingsTrap, false, 53, "MissingSettingsTrap"},
      {Trap::kMissingSettingsTrap, false, 256, "report"},
      {Trap::kMissingSettingsTrap, true, 62, "report"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << static_cast<int>(c.armed) << " running " << c.running << " error " << c.number);
    // The first logged call decides taken_by below, so calls left from the previous row would give
    // a wrong answer.
    routines.calls.clear();
    console.SetColor(7, 0);
    // A blank screen is needed for the report rows, which expect row 21 to be empty, since an
    // earlier row may have drawn the box.
    console.ClearScreen();
    // Only the general trap waits for a key; a key script that runs out fails the test.
    if (std::string_view(c.taken_by) == "ErrorTrap") host.keys.Script({"x"});
    errors::Arm(c.armed);
    // Both parts of the state are set for each row because a row that ends in the report does not
    // put them back.
    errors::SetTrapRunning(c.running);
    std::string taken_by;
    Resume resume = Resume::kContinue;
    try {
      resume = errors::Raise(c.number, "testing");
      // The general trap is the real one and logs no routine call, so an empty list means it ran.
      // The settings trap is a logged fake and gives its own name.
      taken_by = routines.calls.empty() ? "ErrorTrap" : routines.calls.front().what;
    } catch (const Reported& reported) {
      taken_by = "report";
      EXPECT_EQ(reported.failure.number, c.number);
      EXPECT_EQ(reported.failure.place, "testing");
    }
    EXPECT_EQ(taken_by, c.taken_by);
    if (taken_by == "ErrorTrap") {
      EXPECT_EQ(resume, Resume::kContinue);
      EXPECT_EQ(host.Text(21, 54, 22), "* * * * ERROR! * * * *");
      EXPECT_EQ(host.keys.Pending(), 0u) << "the trap takes one key";
    } else if (taken_by == "MissingSettingsTrap") {
      EXPECT_EQ(resume, Resume::kRepeat);
      // The flag was set while the trap ran, and the check below finds it cleared after the
      // return. Together they show it covers just the trap's run.
      EXPECT_TRUE(routines.calls.front().trap_running);
    } else {
      EXPECT_EQ(host.Row(21), "") << "no box when the report takes the error";
    }
    // Report rows are left out because the exception skips the normal return, and two of them
    // start with the flag already set.
    if (taken_by != "report") {
      EXPECT_FALSE(errors::TrapRunning());
    }
  }
}

// The whole screen after ErrorTrap on a cleared screen: the red box and its two texts,
// nothing else touched.
void ExpectErrorBox(const FakeHost& host, std::string_view message) {
  // The expected screen is built cell by cell from an empty buffer, without the console's drawing
  // code, so a mistake there cannot hide in both sides of the comparison.
  cells::CellBuffer expected;
  const std::uint8_t frame = cells::MakeAttribute(12, 4);
  // The frame covers columns 52 to 78 and rows 20 to 23: full blocks (0xDB) at both sides, upper
  // half blocks (0xDF) along the top, lower half blocks (0xDC) along the bottom.
  for (int column = 52; column <= 78; ++column) {
    const bool edge = column == 52 || column == 78;
    expected.Put(20, column, {static_cast<std::uint8_t>(edge ? 0xDB : 0xDF), frame});
    expected.Put(21, column, {static_cast<std::uint8_t>(edge ? 0xDB : ' '), frame});
    expected.Put(22, column, {static_cast<std::uint8_t>(edge ? 0xDB : ' '), frame});
    expected.Put(23, column, {static_cast<std::uint8_t>(edge ? 0xDB : 0xDC), frame});
  }
  const std::string banner = "* * * * ERROR! * * * *";
  for (std::size_t i = 0; i < banner.size(); ++i) {
    expected.Put(21, 54 + static_cast<int>(i),
                 {static_cast<std::uint8_t>(banner[i]), cells::MakeAttribute(31, 4)});
  }
  // The two blanks are written in the text colours too, at columns 53 and 54, so the message
  // itself begins at column 55.
  const std::string line = "  " + std::string(message);
  for (std::size_t i = 0; i < line.size(); ++i) {
    expected.Put(22, 53 + static_cast<int>(i),
                 {static_cast<std::uint8_t>(line[i]), cells::MakeAttribute(15, 4)});
  }
  for (int row = 1; row <= cells::kRows; ++row) {
    for (int column = 1; column <= cells::kColumns; ++column) {
      // The assertion stops at the first differing cell, so a shifted box gives one message
      // instead of hundreds. It returns from this helper only; the calling test goes on.
      ASSERT_EQ(host.cells.Get(row, column), expected.Get(row, column))
          << "row " << row << " column " << column;
    }
  }
}

struct BoxCase {
  int number;
  const char* message;
};

TEST_F(TrapsTest, ErrorTrapShowsTheTextInTheRedBox) {
  const BoxCase cases[] = {
      {53, "   File not found!"},
      {75, "Path/file access error"},
      {1, ""},  // a number without text: the two blanks only
      {200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    console.SetColor(7, 0);
    console.ClearScreen();
    console.MoveTo(1, 1, 1);
    // Taken before Raise so that the elapsed time includes the tones, which the limits below are
    // about.
    const auto start = host.clock.Elapsed();
    host.keys.Script({"k"});
    errors::Arm(Trap::kErrorTrap);
    EXPECT_EQ(errors::Raise(c.number, "testing"), Resume::kContinue);
    ExpectErrorBox(host, c.message);
    // The stored screen is a second check beside the computed one, with one file per error number,
    // such as error_box_53.
    EXPECT_TRUE(testing::MatchesGolden(host.cells, "error_box_" + std::to_string(c.number)));
    // Nothing restored: the colours stay 15 on 4, the cursor behind the text, its
    // visibility as DrawBox left it (hidden: the box has interior rows).
    EXPECT_EQ(console.Foreground(), 15);
    EXPECT_EQ(console.Background(), 4);
    EXPECT_EQ(console.Row(), 22);
    // The message starts at column 55, so its length gives the final column: "   File not found!"
    // has 18 characters and leaves the cursor at 73, an empty text leaves it at 55.
    EXPECT_EQ(console.Column(), 55 + static_cast<int>(std::string_view(c.message).size()));
    EXPECT_FALSE(console.CursorVisible());
    // The 200 Hz tone starts when the 600 Hz one has ended: the wait for the key comes
    // after three ticks.
    EXPECT_GE(host.clock.Elapsed() - start, host::TicksToDuration(3));
    EXPECT_LT(host.clock.Elapsed() - start, host::TicksToDuration(7));
    EXPECT_EQ(host.keys.Pending(), 0u);
  }
}

TEST_F(TrapsTest, ErrorTrapTakesATypedAheadKey) {
  host.keys.Type("a");
  host.keys.Type("b");
  errors::Arm(Trap::kErrorTrap);
  errors::Raise(53, "testing");
  // The trap used up "a" and must leave the second key for the program.
  EXPECT_EQ(console.PollKey(), "b");
}

TEST_F(ProgramTest, ErrorInsideARunningTrapEndsWithTheFailureReport) {
  // Start without RUK.CFG; the save in the dialog fails while the trap runs.
  routines.load_failures = {53};
  routines.trap_failure = 61;
  console.SetColor(7, 0);
  // The starting row fixes where the report's lines are expected: a blank row 5, the message on 6,
  // the prompt on 8 and the cursor on 9.
  console.MoveTo(5, 1);
  // If this key were not discarded, it would end the report and the later "k" would stay pending.
  host.keys.Type("typed ahead");
  // A key pressed after the report's short delay; keys that come earlier are discarded.
  host.keys.TypeAt(std::chrono::seconds(5), "k");
  const int status = RunToEnd(
      [&] { program.routines.LoadSettings(program.state.settings, program.state.marker); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.Row(5), "");
  EXPECT_EQ(host.Row(6), "Disk full while replacing C:\\ZIPS\\RUK.CFG");
  EXPECT_EQ(host.Row(7), "");
  EXPECT_EQ(host.Row(8), "Hit any key to return to system");
  EXPECT_EQ(console.Row(), 9);
  EXPECT_EQ(console.Keys().Queued(), 0u) << "type-ahead is discarded";
  EXPECT_EQ(host.keys.Pending(), 0u) << "one key ends the report";
  EXPECT_EQ(routines.Names(), (std::vector<std::string>{"LoadSettings", "MissingSettingsTrap"}));
}

TEST_F(ProgramTest, FailureReportWithoutATrapNamesAnUnprintableError) {
  console.MoveTo(1, 1);
  host.keys.TypeAt(std::chrono::seconds(5), "k");
  // No trap is armed, so the error goes straight to the report. Number 99 has no text of its own,
  // and the general wording is joined to the place given here.
  const int status = RunToEnd([] { errors::Raise(99, "reading the keyboard"); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(host.Row(2), "Unprintable error while reading the keyboard");
}

}  // namespace
}  // namespace ruk::testing

/*
 * Checks how the console spends time: pauses, tones, the bell and two ways to end a program. Waits
 * are read off host.clock, which starts at zero, and keys given to TypeAt arrive at set moments on
 * it. A tone plays on after Tone returns, and the next Tone or Beep waits for its end, so the time
 * recorded in bells tells when the tone was over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

using std::chrono::seconds;

// Pause counts in timer ticks, about 18.2 a second, rounded to whole ones: 3 s is 54.6 and becomes
// 55, 1 s is 18.2 and becomes 18.
TEST(ConsolePause, EndsAfterRoundedTicks) {
  struct Case {
    int seconds;
    double ticks;
  };
  for (const Case c : {Case{3, 55}, Case{1, 18}, Case{2, 36}, Case{10, 182}}) {
    FakeHost host;
    host.console.Pause(c.seconds);
    EXPECT_EQ(host.clock.Elapsed(), host::TicksToDuration(c.ticks)) << c.seconds << " s";
  }
}

TEST(ConsolePause, EndsAtAKeyThatStaysQueued) {
  FakeHost host;
  host.keys.TypeAt(seconds(1), "k");
  host.console.Pause(3);
  EXPECT_EQ(host.clock.Elapsed(), seconds(1));
  EXPECT_EQ(host.console.PollKey(), "k");
}

// A key already waiting when the pause begins does not count, so the full 55 ticks pass.
TEST(ConsolePause, KeyQueuedBeforeDoesNotEndIt) {
  FakeHost host;
  host.keys.Type("a");
  host.console.Pause(3);
  EXPECT_EQ(host.clock.Elapsed(), host::TicksToDuration(55));
  EXPECT_EQ(host.console.PollKey(), "a");
}

TEST(ConsolePause, KeyQueuedBeforeAndNewKeyBothStay) {
  FakeHost host;
  host.keys.Type("a");
  host.keys.TypeAt(seconds(2), "b");
  // The new key ends the pause at 2 s, before the 55 ticks (about 3 s) are over, and both keys
  // stay in the order typed.
  host.console.Pause(3);
  EXPECT_EQ(host.clock.Elapsed(), seconds(2));
  EXPECT_EQ(host.console.PollKey(), "a");
  EXPECT_EQ(host.console.PollKey(), "b");
}

// Zero means no time limit rather than no wait, and the queued "a" does not end it either.
TEST(ConsolePause, ZeroWaitsForAKeyOnly) {
  FakeHost host;
  host.keys.Type("a");
  host.keys.TypeAt(seconds(600), "b");
  host.console.Pause(0);
  EXPECT_EQ(host.clock.Elapsed(), seconds(600));
  EXPECT_EQ(host.console.PollKey(), "a");
  EXPECT_EQ(host.console.PollKey(), "b");
}

TEST(ConsolePause, ShowsTheScreenBeforeWaiting) {
  FakeHost host;
  host.console.Write("before");
  host.console.Pause(1);
  EXPECT_EQ(host.display.last.RowText(1).substr(0, 6), "before");
}

TEST(ConsoleTone, SecondWaitsForFirstAndReturnsWhileSounding) {
  FakeHost host;
  host.console.Tone(600, 3);
  EXPECT_EQ(host.clock.Elapsed().count(), 0);  // returns at once
  host.console.Tone(200, 4);
  EXPECT_EQ(host.clock.Elapsed(), host::TicksToDuration(3));  // after the 600 Hz tone
  host.console.Beep();
  ASSERT_EQ(host.display.bells.size(), 1u);
  // The bell waits for both tones. Each length is converted by itself, so the expected time is the
  // sum of two conversions.
  EXPECT_EQ(host.display.bells[0], host::TicksToDuration(3) + host::TicksToDuration(4));
}

// Three ticks are about 0.16 s, so after 1 s nothing is left to wait for.
TEST(ConsoleTone, ToneAfterEndedOneStartsAtOnce) {
  FakeHost host;
  host.console.Tone(600, 3);
  host.clock.Advance(seconds(1));
  host.console.Tone(200, 4);
  EXPECT_EQ(host.clock.Elapsed(), seconds(1));
}

TEST(ConsoleTone, ZeroDurationEndsTheSoundingTone) {
  FakeHost host;
  host.console.Tone(600, 18);
  // Unlike a positive length, zero does not wait for the sounding tone but cuts it short.
  host.console.Tone(600, 0);
  EXPECT_EQ(host.clock.Elapsed().count(), 0);
  host.console.Beep();
  ASSERT_EQ(host.display.bells.size(), 1u);
  EXPECT_EQ(host.display.bells[0].count(), 0);
}

TEST(ConsoleTone, FractionalTicks) {
  FakeHost host;
  host.console.Tone(440, 1.5f);
  host.console.Beep();
  ASSERT_EQ(host.display.bells.size(), 1u);
  EXPECT_EQ(host.display.bells[0], host::TicksToDuration(1.5));
}

TEST(ConsoleTone, BeepWithoutToneRingsAtOnceWithoutMovingTheCursor) {
  FakeHost host;
  host.console.MoveTo(4, 9);
  host.console.Beep();
  ASSERT_EQ(host.display.bells.size(), 1u);
  EXPECT_EQ(host.display.bells[0].count(), 0);
  EXPECT_EQ(host.console.Row(), 4);
  EXPECT_EQ(host.console.Column(), 9);
}

TEST(ConsoleTone, KeysTypedDuringAToneStayQueued) {
  FakeHost host;
  host.console.Tone(600, 18);
  // 18 ticks are about 0.99 s, so the key arrives in mid-tone. It does not shorten the wait,
  // whereas a pause would end at it.
  host.keys.TypeAt(std::chrono::milliseconds(100), "k");
  host.console.Beep();
  EXPECT_EQ(host.display.bells[0], host::TicksToDuration(18));
  EXPECT_EQ(host.console.PollKey(), "k");
}

TEST(ConsoleEnd, EndProgramShowsCursorStopsToneAndThrows) {
  FakeHost host;
  host.console.Tone(600, 100);
  host.console.MoveTo(5, 5, 0);
  try {
    host.console.EndProgram();
    // Reached only if EndProgram returns; it has to leave by throwing.
    FAIL() << "EndProgram returned";
  } catch (const errors::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(host.display.last_cursor.visible);
  EXPECT_EQ(host.display.last_cursor.row, 5);
  host.console.Beep();  // the tone was stopped: no wait
  EXPECT_EQ(host.display.bells.back().count(), 0);
}

// The typed-ahead keys must go before the wait, or the first of them would end it at once and the
// message could pass unread.
TEST(ConsoleEnd, EndAfterKeyDiscardsTypeAheadAndWaitsForOneKey) {
  FakeHost host;
  host.console.MoveTo(10, 1);
  host.console.Write("Overflow in somewhere");
  host.keys.Type("typed ahead");
  host.keys.TypeAt(seconds(30), "x");
  EXPECT_THROW(host.console.EndAfterKey(), errors::ProgramEnd);
  EXPECT_EQ(host.Row(11), "Hit any key to return to system");
  EXPECT_EQ(host.clock.Elapsed(), seconds(30));  // the typed-ahead key did not end it
  EXPECT_EQ(host.console.Row(), 12);
  EXPECT_EQ(host.console.Column(), 1);
  // The key that ended the wait is taken too, unlike in Pause.
  EXPECT_EQ(host.console.PollKey(), "");
}

}  // namespace
}  // namespace ruk::testing

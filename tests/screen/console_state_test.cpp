/*
 * Drives a console over a fake display, keys and clock, and checks its colours, cursor, key input,
 * range errors and what gets shown. All tests but the last build a FakeHost, act through
 * host.console, then read the cells, the last showing or the clock. The console's own cursor and
 * the one the display was last given are separate, so the cursor test calls PresentAsIs before it
 * reads the latter. The last test wires a console by hand to a display that lists its showings.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

// A colour pair and the byte its cell must hold: foreground modulo 16 in the low four bits,
// background modulo 8 in the next three, and the top bit set for foregrounds from 16 up. For 28 on
// 0, 28 - 16 = 12 gives 0x0C, and the blink bit makes it 0x8C.
struct AttributeCase {
  int foreground, background;
  std::uint8_t attribute;
};

class ConsoleColours : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(ConsoleColours, StoreForegroundBackgroundAndBlink) {
  const AttributeCase& c = GetParam();
  FakeHost host;
  host.console.SetColor(c.foreground, c.background);
  host.console.Write("x");
  EXPECT_EQ(host.Attribute(1, 1), c.attribute);
  // The getters return the numbers as given, not as stored: background 9 is still 9 here though
  // its cell holds 1.
  EXPECT_EQ(host.console.Foreground(), c.foreground);
  EXPECT_EQ(host.console.Background(), c.background);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, ConsoleColours,
    ::testing::Values(AttributeCase{7, 0, 0x07}, AttributeCase{15, 1, 0x1F},
                      AttributeCase{0, 7, 0x70}, AttributeCase{16, 0, 0x80},
                      AttributeCase{28, 0, 0x8C},   // blinking light red
                      AttributeCase{31, 4, 0xCF},   // blinking bright white on red
                      AttributeCase{23, 7, 0xF7},   // blinking light grey on light grey
                      AttributeCase{12, 9, 0x1C},   // background 9 shows as 1
                      AttributeCase{0, 15, 0x70}),  // background 15 shows as 7
    [](const auto& param_info) {
      return "Fg" + std::to_string(param_info.param.foreground) + "Bg" +
             std::to_string(param_info.param.background);
    });

TEST(Console, SetColorChangesNothingOnScreen) {
  FakeHost host;
  host.console.Write("ab");
  host.console.SetColor(14, 1);
  // The cell written earlier keeps its colours; the new pair counts from the next Write on, as 14
  // + 1 * 16 = 0x1E.
  EXPECT_EQ(host.Attribute(1, 1), 0x07);
  host.console.Write("c");
  EXPECT_EQ(host.Attribute(1, 3), 0x1E);
}

// Row 25 is cleared along with the others, though scrolling leaves it alone. The blanks take 15 on
// 1, which is 0x1F, and the cursor goes to row 1, column 1 while staying visible as MoveTo set it.
TEST(Console, ClearScreenTakesCurrentColoursAndKeepsVisibility) {
  FakeHost host;
  host.console.MoveTo(10, 10, 1);
  host.console.Write("text");
  host.console.SetColor(15, 1);
  host.console.ClearScreen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(host.cells.RowText(row), std::string(80, ' '));
    EXPECT_EQ(host.cells.RowAttributes(row), std::string(80, '\x1F'));
  }
  EXPECT_EQ(host.console.Row(), 1);
  EXPECT_EQ(host.console.Column(), 1);
  EXPECT_TRUE(host.console.CursorVisible());
}

TEST(Console, CursorShownOnlyWhenVisibleAndNeverPastColumn80) {
  FakeHost host;
  host.console.MoveTo(4, 71);
  host.console.PresentAsIs();
  EXPECT_FALSE(host.display.last_cursor.visible);  // hidden at start

  host.console.MoveTo(4, 71, 1);
  host.console.Write("0123456789");
  host.console.PresentAsIs();
  // Ten characters from column 71 fill columns 71 to 80 and leave the console at 81. No such
  // column exists on the screen, so the display is given 80 instead.
  EXPECT_EQ(host.console.Column(), 81);
  EXPECT_EQ(host.display.last_cursor.row, 4);
  EXPECT_EQ(host.display.last_cursor.column, 80);
  EXPECT_TRUE(host.display.last_cursor.visible);

  host.console.SetCursorVisible(0);
  host.console.PresentAsIs();
  EXPECT_FALSE(host.display.last_cursor.visible);
  EXPECT_EQ(host.console.Column(), 81);  // the position is unchanged

  host.console.MoveTo(2, 2);  // visibility omitted: unchanged
  EXPECT_FALSE(host.console.CursorVisible());
  host.console.MoveTo(2, 2, 1);
  host.console.MoveTo(3, 3);
  EXPECT_TRUE(host.console.CursorVisible());
}

TEST(Console, PollKeyNeverWaits) {
  FakeHost host;
  EXPECT_EQ(host.console.PollKey(), "");
  // The length is passed because a plain literal would end at its zero byte. The two bytes form
  // one key and come back from a single PollKey.
  host.keys.Type(std::string("\0\x3B", 2));
  host.keys.Type("a");
  EXPECT_EQ(host.console.PollKey(), std::string("\0\x3B", 2));
  EXPECT_EQ(host.console.PollKey(), "a");
  EXPECT_EQ(host.console.PollKey(), "");
  EXPECT_EQ(host.clock.Elapsed().count(), 0);
  EXPECT_EQ(host.Row(1), "");  // nothing echoed
}

TEST(Console, WaitKeyShowsTheScreenThenTakesTheKey) {
  FakeHost host;
  host.console.Write("shown");
  host.keys.Script({"k", "l"});
  EXPECT_EQ(host.console.WaitKey(), "k");
  // A prompt still unshown when the wait begins would leave the user with nothing to answer.
  EXPECT_EQ(host.display.last.RowText(1).substr(0, 5), "shown");
  EXPECT_EQ(host.console.WaitKey(), "l");
}

// Out-of-range values raise error 5 and leave everything as it was.
struct RangeCase {
  // Becomes the suffix of the test's name, so it has to be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  std::function<void(screen::Console&)> call;
};

class ConsoleRange : public ::testing::TestWithParam<RangeCase> {};

// The console first gets colours, a position and text of its own, so that a refused call which
// reset or half applied something shows up. MoveTo(1, 81), for instance, must not change the row
// before it rejects the column.
TEST_P(ConsoleRange, RaisesError5AndChangesNothing) {
  FakeHost host;
  host.console.SetColor(14, 1);
  host.console.MoveTo(7, 9, 1);
  host.console.Write("abc");
  const cells::CellBuffer before = host.cells;

  // Created after the setup, so it holds what the call under test raised: exactly one error.
  ErrorRecorder recorder;
  GetParam().call(host.console);

  EXPECT_EQ(recorder.Numbers(), std::vector<int>{5});
  EXPECT_EQ(host.cells, before);
  EXPECT_EQ(host.console.Row(), 7);
  // Column 9 plus the three characters of "abc".
  EXPECT_EQ(host.console.Column(), 12);
  EXPECT_EQ(host.console.Foreground(), 14);
  EXPECT_EQ(host.console.Background(), 1);
  EXPECT_TRUE(host.console.CursorVisible());
  // A refused Tone or Pause must not wait either, so the clock stands still.
  EXPECT_EQ(host.clock.Elapsed().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConsoleRange,
    ::testing::Values(
        RangeCase{"Foreground32", [](screen::Console& c) { c.SetColor(32, 0); }},
        RangeCase{"ForegroundNegative", [](screen::Console& c) { c.SetColor(-1, 0); }},
        RangeCase{"Background16", [](screen::Console& c) { c.SetColor(7, 16); }},
        RangeCase{"BackgroundNegative", [](screen::Console& c) { c.SetColor(7, -1); }},
        RangeCase{"Row0", [](screen::Console& c) { c.MoveTo(0, 1); }},
        RangeCase{"Row26", [](screen::Console& c) { c.MoveTo(26, 1); }},
        RangeCase{"Column0", [](screen::Console& c) { c.MoveTo(1, 0); }},
        RangeCase{"Column81", [](screen::Console& c) { c.MoveTo(1, 81); }},
        RangeCase{"MoveVisibility2", [](screen::Console& c) { c.MoveTo(1, 1, 2); }},
        RangeCase{"MoveVisibilityNegative", [](screen::Console& c) { c.MoveTo(1, 1, -1); }},
        RangeCase{"Visibility2", [](screen::Console& c) { c.SetCursorVisible(2); }},
        RangeCase{"VisibilityNegative", [](screen::Console& c) { c.SetCursorVisible(-1); }},
        RangeCase{"ToneNegative", [](screen::Console& c) { c.Tone(600, -1.0f); }},
        RangeCase{"PauseNegative", [](screen::Console& c) { c.Pause(-1); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Console, RefusedToneLeavesTheSoundingOneAlone) {
  FakeHost host;
  host.console.Tone(600, 3);
  {
    ErrorRecorder recorder;
    host.console.Tone(600, -2.0f);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{5});
  }
  host.console.Beep();  // still waits for the 600 Hz tone
  ASSERT_EQ(host.display.bells.size(), 1u);
  // Had the refused tone cut off the first one, the bell would ring at 0 instead of at 3 ticks.
  EXPECT_EQ(host.display.bells[0], host::TicksToDuration(3));
}

}  // namespace
}  // namespace ruk::testing

namespace ruk::testing {
namespace {

// Records the cursor of every showing, the timed ones included.
class TimedShowings : public host::Display {
 public:
  // Present and MaybePresent add to one list, so its order is the order of the showings, whichever
  // way they came.
  void Present(const cells::CellBuffer&, const host::CursorShape& cursor) override {
    shown.push_back(cursor);
  }
  void MaybePresent(const cells::CellBuffer&, const host::CursorShape& cursor) override {
    shown.push_back(cursor);
  }
  void Bell() override {}
  std::vector<host::CursorShape> shown;
};

// A command's output is shown with the cursor visible even when the console's cursor is
// hidden; the console's own writes keep it hidden.
TEST(Console, ChildOutputIsShownWithTheCursorVisible) {
  cells::CellBuffer cells;
  FakeClock clock;
  ScriptedKeys keys{clock};
  TimedShowings display;
  // The parts are declared before the console and so outlive it, since locals are destroyed in
  // reverse order.
  screen::Console console{screen::Console::Parts{cells, display, keys, clock, nullptr}};
  console.MoveTo(3, 4, 0);
  // The same object seen through the interface for child output, so it shares the position and the
  // hidden cursor set by MoveTo.
  host::ChildSurface& surface = console;
  surface.MaybePresent();
  surface.PresentCursorShown();
  console.Write("x");
  // One entry for each of the three calls above, and none for MoveTo. The size is asserted because
  // the indexing below relies on it.
  ASSERT_EQ(display.shown.size(), 3u);
  EXPECT_TRUE(display.shown[0].visible);
  EXPECT_TRUE(display.shown[1].visible);
  EXPECT_FALSE(display.shown[2].visible);
  EXPECT_EQ(display.shown[0].row, 3);
  EXPECT_EQ(display.shown[0].column, 4);
}

}  // namespace
}  // namespace ruk::testing

/*
 * Drives Console::ReadLine with scripted keys and checks the returned text, the screen, the cursor
 * and the bells. Most editing keys are covered by one table, where each case is typed from row 3,
 * column 11 and finished with Enter. Separate tests cover cursor visibility, the line end,
 * wrapping and scrolling, the length limit and Ctrl+C. The scripts must include the key that ends
 * the entry, because ReadLine reads until then. Passing true keeps the cursor where editing left
 * it, while false ends the line after Enter.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_host.h"

namespace ruk::testing {
namespace {

using std::chrono::seconds;

// Extended keys are two characters, the first of them NUL. The length must be given, or the string
// would end before its first character.
const std::string kLeft("\0\x4B", 2);
const std::string kRight("\0\x4D", 2);
const std::string kHome("\0\x47", 2);
const std::string kEnd("\0\x4F", 2);
const std::string kUp("\0\x48", 2);
const std::string kDown("\0\x50", 2);
const std::string kInsert("\0\x52", 2);
const std::string kDelete("\0\x53", 2);
const std::string kCtrlLeft("\0\x73", 2);
const std::string kCtrlRight("\0\x74", 2);
const std::string kCtrlEnd("\0\x75", 2);
const std::string kF1("\0\x3B", 2);
const std::string kPgUp("\0\x49", 2);
// Both characters are NUL, so only the length tells this key from an empty string.
const std::string kUnknown("\0\0", 2);
const std::string kBackspace = "\x08";
const std::string kTab = "\x09";
const std::string kEscape = "\x1B";
const std::string kEnter = "\r";

// Keys for each character of `text`.
std::vector<std::string> Chars(std::string_view text) {
  std::vector<std::string> keys;
  // The arguments are a count and a character, so each key is a string of length one.
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

// Concatenates the parts in order, so a case can mix typed text from Chars with braced lists of
// key constants.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> keys;
  for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// The cursor column is 11 plus the cursor's offset in the entry: after typing "abc" it is 14, and
// after Home it is 11.
struct EditCase {
  const char* name;
  std::vector<std::string> keys;  // Enter is added
  std::string result;
  int cursor_column;  // where the cursor stays after Enter (entry starts at column 11)
  int bells;
};

class ReadLineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(ReadLineEditing, GivesTextScreenAndCursor) {
  const EditCase& c = GetParam();
  FakeHost host;
  host.console.MoveTo(3, 11);
  host.console.SetColor(14, 1);
  std::vector<std::string> keys = c.keys;
  keys.push_back(kEnter);
  host.keys.Script(keys);

  EXPECT_EQ(host.console.ReadLine(true), c.result);
  EXPECT_EQ(host.console.Row(), 3);
  EXPECT_EQ(host.console.Column(), c.cursor_column);
  EXPECT_EQ(static_cast<int>(host.display.bells.size()), c.bells);
  // The screen shows the entry from column 11 in the current colours.
  EXPECT_EQ(host.Text(3, 11, static_cast<int>(c.result.size())), c.result);
  // 0x1E is foreground 14 on background 1, as set before the entry. Redrawn characters must have
  // it too, not only those just typed.
  for (int k = 0; k < static_cast<int>(c.result.size()); ++k)
    EXPECT_EQ(host.Attribute(3, 11 + k), 0x1E) << "column " << 11 + k;
  // Nothing written after the entry's end but blanks.
  const std::size_t after = 10 + c.result.size();
  // Column 11 is index 10 of the row text, so for "abc" the check starts at index 13. It catches
  // characters left on the screen when a deletion shortens the entry.
  EXPECT_EQ(host.cells.RowText(3).substr(after), std::string(80 - after, ' '));
}

// Entries start in overwrite mode, and Insert toggles it. Tab stops are every 8 characters from
// the entry's start, not from the screen's edge: "ab" then Tab reaches offset 8, which is column
// 19, and "c" moves the cursor to 20. Ctrl+Left goes to the start of a word, skipping punctuation:
// from the end of "ab.cd..ef" it stops at offset 6, then 3. Backspace at the start deletes the
// character under the cursor, and Right at the end adds a blank. Up and Down ring the bell, while
// the other unused keys do nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, ReadLineEditing,
    ::testing::Values(
        EditCase{"Typed", Chars("abc"), "abc", 14, 0},
        EditCase{"BlanksKept", Chars("  a b  "), "  a b  ", 18, 0},
        EditCase{"Empty", {}, "", 11, 0},
        EditCase{"OverwriteAtFirst", Join({Chars("abc"), {kHome}, Chars("X")}), "Xbc", 12, 0},
        EditCase{"InsertMode", Join({Chars("abc"), {kHome, kInsert}, Chars("XY")}), "XYabc", 13, 0},
        EditCase{"InsertToggledBack", Join({Chars("abc"), {kHome, kInsert, kInsert}, Chars("X")}),
                 "Xbc", 12, 0},
        EditCase{"BackspaceLeft", Join({Chars("abc"), {kBackspace}}), "ab", 13, 0},
        EditCase{"BackspaceMiddle", Join({Chars("abcd"), {kLeft, kBackspace}}), "abd", 13, 0},
        EditCase{"BackspaceAtFirstDeletesUnder", Join({Chars("abc"), {kHome, kBackspace}}), "bc",
                 11, 0},
        EditCase{"BackspaceOnEmpty", {kBackspace}, "", 11, 0},
        EditCase{"DeleteUnder", Join({Chars("abc"), {kLeft, kLeft, kDelete}}), "ac", 12, 0},
        EditCase{"DeleteAtEnd", Join({Chars("abc"), {kDelete}}), "abc", 14, 0},
        EditCase{"LeftAtStartStays", Join({Chars("ab"), {kHome, kLeft}, Chars("X")}), "Xb", 12, 0},
        EditCase{"RightMoves", Join({Chars("abc"), {kHome, kRight}, Chars("X")}), "aXc", 13, 0},
        EditCase{"RightAtEndAddsBlank", Join({Chars("ab"), {kRight, kRight}, Chars("c")}), "ab  c",
                 16, 0},
        EditCase{"HomeEnd", Join({Chars("abc"), {kHome, kEnd}, Chars("d")}), "abcd", 15, 0},
        EditCase{"EnterInMiddleKeepsCursor", Join({Chars("abcd"), {kLeft, kLeft}}), "abcd", 13, 0},
        EditCase{"CtrlLeftToWordStart", Join({Chars("one two"), {kCtrlLeft}, Chars("X")}),
                 "one Xwo", 16, 0},
        EditCase{"CtrlLeftTwice", Join({Chars("one two"), {kCtrlLeft, kCtrlLeft}, Chars("X")}),
                 "Xne two", 12, 0},
        EditCase{"CtrlLeftSkipsPunctuation",
                 Join({Chars("ab.cd..ef"), {kCtrlLeft, kCtrlLeft}, Chars("X")}), "ab.Xd..ef", 15,
                 0},
        EditCase{"CtrlRightToNextWord", Join({Chars("one, two"), {kHome, kCtrlRight}, Chars("X")}),
                 "one, Xwo", 17, 0},
        EditCase{"CtrlRightAtLastWordGoesToEnd",
                 Join({Chars("one two"), {kHome, kCtrlRight, kCtrlRight}, Chars("X")}), "one twoX",
                 19, 0},
        EditCase{"DigitsAreWordCharacters",
                 Join({Chars("a1b2 c"), {kHome, kCtrlRight}, Chars("X")}), "a1b2 X", 17, 0},
        EditCase{"CtrlEndErasesToEnd", Join({Chars("abcdef"), {kLeft, kLeft, kLeft, kCtrlEnd}}),
                 "abc", 14, 0},
        EditCase{"EscapeErasesAll", Join({Chars("abc"), {kLeft, kEscape}, Chars("z")}), "z", 12, 0},
        EditCase{"TabToStop", Join({Chars("ab"), {kTab}, Chars("c")}), "ab      c", 20, 0},
        EditCase{"TabFromStop", Join({Chars("abcdefgh"), {kTab}, Chars("i")}), "abcdefgh        i",
                 28, 0},
        EditCase{"TabOverwritesInOverwriteMode", Join({Chars("abcdefghij"), {kHome, kRight, kTab}}),
                 "a       ij", 19, 0},
        EditCase{"TabInsertsInInsertMode", Join({Chars("abc"), {kHome, kRight, kInsert, kTab}}),
                 "a       bc", 19, 0},
        EditCase{"UpDownBell", Join({Chars("ab"), {kUp, kDown}}), "ab", 13, 2},
        EditCase{"OtherKeysIgnored",
                 Join({Chars("ab"), {kF1, kPgUp, kUnknown, "\x01", "\x1A", "\n"}}), "ab", 13, 0}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace ruk::testing

namespace ruk::testing {
namespace {

TEST(ReadLine, ShowsCursorWhileTypingAndRestoresVisibility) {
  FakeHost host;
  host.console.MoveTo(3, 11, 0);
  host.keys.Script({"a", "b", kLeft, kEnter});
  host.console.ReadLine(true);
  struct Shown {
    int column;
    bool visible;
  };
  // One showing comes before each of the four keys and one after Enter. The cursor is visible at
  // 11, 12 and 13, goes back to 12 for Left, and is then shown hidden again as it was before the
  // call.
  const std::vector<Shown> expected = {{11, true}, {12, true}, {13, true}, {12, true}, {12, false}};
  ASSERT_EQ(host.display.cursors.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(host.display.cursors[k].row, 3);
    EXPECT_EQ(host.display.cursors[k].column, expected[k].column) << "showing " << k;
    EXPECT_EQ(host.display.cursors[k].visible, expected[k].visible) << "showing " << k;
  }
  EXPECT_FALSE(host.console.CursorVisible());
}

// The counterpart with a visible cursor: the end of the entry must restore the earlier state, not
// simply hide the cursor.
TEST(ReadLine, VisibleCursorStaysVisible) {
  FakeHost host;
  host.console.SetCursorVisible(1);
  host.keys.Script({"a", kEnter});
  host.console.ReadLine(true);
  EXPECT_TRUE(host.console.CursorVisible());
  EXPECT_TRUE(host.display.last_cursor.visible);
}

// Enter is pressed with the cursor on the first character. The whole text is still returned, and
// the line end goes to row 4, column 1.
TEST(ReadLine, WithoutKeepALineEndFollows) {
  FakeHost host;
  host.console.MoveTo(3, 11);
  host.keys.Script({"a", "b", "c", kHome, kEnter});
  EXPECT_EQ(host.console.ReadLine(false), "abc");
  EXPECT_EQ(host.console.Row(), 4);
  EXPECT_EQ(host.console.Column(), 1);
}

// A line end on row 24 scrolls instead of moving to row 25. The entry moves up to row 23, and the
// cursor stays on the now empty row 24.
TEST(ReadLine, WithoutKeepOnRow24Scrolls) {
  FakeHost host;
  host.console.MoveTo(24, 1);
  host.keys.Script({"a", kEnter});
  EXPECT_EQ(host.console.ReadLine(false), "a");
  EXPECT_EQ(host.Row(23), "a");
  EXPECT_EQ(host.Row(24), "");
  EXPECT_EQ(host.console.Row(), 24);
}

// Columns 75 to 80 hold six characters. The seventh scrolls the first part to row 23, and the
// remaining four on row 24 leave the cursor in column 5.
TEST(ReadLine, EntryWrapsOntoNextRowLikeWrite) {
  FakeHost host;
  host.console.MoveTo(24, 75);
  host.console.Write("");
  host.keys.Script(Join({Chars("0123456789"), {kEnter}}));
  EXPECT_EQ(host.console.ReadLine(true), "0123456789");
  // Row 24 scrolled up when the seventh character needed a row.
  EXPECT_EQ(host.Text(23, 75, 6), "012345");
  EXPECT_EQ(host.Row(24), "6789");
  EXPECT_EQ(host.console.Row(), 24);
  EXPECT_EQ(host.console.Column(), 5);
}

// Row 25 does not scroll. "abc" fills its last three columns and stays there, while the next
// character scrolls the rows above, moving "above" to row 23, and continues on row 24.
TEST(ReadLine, EntryFromRow25ContinuesOnRow24) {
  FakeHost host;
  host.console.MoveTo(24, 1);
  host.console.Write("above");
  host.console.MoveTo(25, 78);
  host.keys.Script(Join({Chars("abcde"), {kEnter}}));
  EXPECT_EQ(host.console.ReadLine(true), "abcde");
  EXPECT_EQ(host.Text(25, 78, 3), "abc");
  EXPECT_EQ(host.Row(23), "above");
  EXPECT_EQ(host.Row(24), "de");
  EXPECT_EQ(host.console.Row(), 24);
  EXPECT_EQ(host.console.Column(), 3);
}

// Five columns are left on row 5, so the entry first shows as "abcde" and "fgh". After two
// deletions at the start, characters must move back across the row break, leaving "cdefg" and "h".
TEST(ReadLine, EditsAcrossRowsRedrawTheRest) {
  FakeHost host;
  host.console.MoveTo(5, 76);
  host.keys.Script(Join({Chars("abcdefgh"), {kHome, kDelete, kDelete, kEnter}}));
  EXPECT_EQ(host.console.ReadLine(true), "cdefgh");
  EXPECT_EQ(host.Text(5, 76, 5), "cdefg");
  EXPECT_EQ(host.Row(6), "h");
  EXPECT_EQ(host.console.Row(), 5);
  EXPECT_EQ(host.console.Column(), 76);
}

// Ten characters from column 71 end in column 80, and the wrap is put off until something more is
// written. The empty WriteLine therefore moves to row 3, not row 4.
TEST(ReadLine, EntryEndingInColumn80LeavesColumn81) {
  FakeHost host;
  host.console.MoveTo(2, 71);
  host.keys.Script(Join({Chars("0123456789"), {kEnter}}));
  host.console.ReadLine(true);
  EXPECT_EQ(host.console.Row(), 2);
  EXPECT_EQ(host.console.Column(), 81);
  host.console.WriteLine("");
  EXPECT_EQ(host.console.Row(), 3);  // no empty row
}

TEST(ReadLine, HoldsAtMost255Characters) {
  FakeHost host;
  host.console.MoveTo(1, 1);
  const std::string full(255, 'x');
  // The entry is filled to the limit first, so each later key that would lengthen it is refused.
  // Insert is then switched off, and "o" is accepted because it overwrites the first character and
  // keeps the length at 255.
  host.keys.Script(Join({Chars(full),
                         Chars("y"),
                         {kRight, kTab, kHome, kInsert},
                         Chars("z"),
                         {kInsert},
                         Chars("o"),
                         {kEnter}}));
  const std::string result = host.console.ReadLine(true);
  EXPECT_EQ(result, "o" + std::string(254, 'x'));
  // "y", Right at the end, Tab and the inserted "z" each rang the bell.
  EXPECT_EQ(host.display.bells.size(), 4u);
  EXPECT_EQ(host.Row(1), std::string("o") + std::string(79, 'x'));
  // 255 characters from column 1 fill three rows of 80 and leave 15 on row 4.
  EXPECT_EQ(host.Row(4), std::string(15, 'x'));
}

// The break text follows the entry at the cursor, and the message goes on the next row. ReadLine
// then waits for a key and leaves by throwing ProgramEnd, so it returns no text.
TEST(ReadLine, CtrlCWritesBreakAndEndsAfterAKey) {
  FakeHost host;
  host.console.MoveTo(3, 11);
  host.keys.Script({"a", "b", "\x03", "typed ahead"});
  // This key arrives at 20 seconds on the fake clock. The elapsed time checked below shows that it
  // ended the wait, and that the key scripted right after Ctrl+C did not.
  host.keys.TypeAt(seconds(20), "x");
  EXPECT_THROW(host.console.ReadLine(true), errors::ProgramEnd);
  EXPECT_EQ(host.Row(3), std::string(10, ' ') + "ab*Break*");
  EXPECT_EQ(host.Row(4), "Hit any key to return to system");
  EXPECT_EQ(host.clock.Elapsed(), seconds(20));
  EXPECT_EQ(host.console.Row(), 5);
  EXPECT_EQ(host.console.PollKey(), "");
  // Both the key typed ahead and the one that ended the wait are gone, so nothing is left for a
  // later read.
  EXPECT_EQ(host.keys.Pending(), 0u);
}

}  // namespace
}  // namespace ruk::testing

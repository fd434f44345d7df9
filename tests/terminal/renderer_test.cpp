/*
 * Draws 80x25 pictures of DOS character cells with the renderer, feeds the bytes to an emulated
 * terminal and compares what that shows with the picture, cell by cell. A renderer remembers what
 * it last sent, so the order of calls matters: once a picture is drawn, later renders send only
 * the difference, until a resize or an invalidate. Where the number or order of escape sequences
 * is the point, the tests search the bytes themselves. The glyph table is tested on its own first.
 */
#include "host/terminal/renderer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cells/cp437.h"
#include "vterm_screen.h"

namespace ruk::host::terminal {
namespace {

using cells::Cp437Of;
using cells::GlyphOf;
using testing::VtermScreen;

// DOS numbers its colours blue-green-red, the terminal red-green-blue.
constexpr std::array<int, 8> kTerminalIndexOfDos = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by DOS colour number, each entry 0xRRGGBB. Brown, entry 6, is 0xAA5500 and not the
// 0xAAAA00 that the pattern of its neighbours would give.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Every byte and every attribute, spread over the screen.
cells::CellBuffer Picture(int seed = 0) {
  cells::CellBuffer buffer;
  for (int row = 1; row <= cells::kRows; ++row)
    for (int column = 1; column <= cells::kColumns; ++column) {
      // Row 1, column 2 with seed 0 gives n = 1, so character 01h and attribute 1 * 37 + 1 = 38 =
      // 26h. A seed of 3 instead of 0 changes the character in every cell.
      const int n = (row - 1) * cells::kColumns + (column - 1) + seed;
      buffer.Put(row, column,
                 cells::Cell{static_cast<std::uint8_t>(n & 0xFF),
                             static_cast<std::uint8_t>((n * 37 + row) & 0xFF)});
    }
  return buffer;
}

// Returns the bytes of this one call only. The renderer carries its state on, so a second call on
// the same renderer yields just what it sends on top of the first.
std::string Render(Renderer& renderer, const cells::CellBuffer& buffer,
                   CursorShape cursor = {1, 1, false}) {
  std::string out;
  renderer.Render(buffer, cursor, out);
  return out;
}

// A failed ASSERT leaves this function at the first wrong cell, which keeps the report short, but
// it does not end the calling test.
void ExpectShows(const VtermScreen& screen, const cells::CellBuffer& buffer, Palette palette) {
  for (int row = 1; row <= cells::kRows; ++row)
    for (int column = 1; column <= cells::kColumns; ++column) {
      const cells::Cell cell = buffer.Get(row, column);
      const VTermScreenCell shown = screen.Cell(row, column);
      SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(column));
      ASSERT_EQ(screen.Character(row, column), GlyphOf(cell.character));
      const int foreground = cell.attribute & 0x0F;
      // Bit 7 is checked as blink and not as a bright background, so a background is 0 to 7 while
      // a foreground is 0 to 15.
      const int background = (cell.attribute >> 4) & 0x07;
      ASSERT_EQ(shown.attrs.blink != 0, (cell.attribute & 0x80) != 0);
      if (palette == Palette::kSixteen) {
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg));
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.bg));
        // The bright bit stays and the low three bits are reordered. Attribute 4Eh has foreground
        // 14, so 8 + entry 6 = 11, and background 4, so entry 4 = 1.
        ASSERT_EQ(shown.fg.indexed.idx,
                  (foreground & 8) + kTerminalIndexOfDos[static_cast<std::size_t>(foreground & 7)]);
        ASSERT_EQ(shown.bg.indexed.idx, kTerminalIndexOfDos[static_cast<std::size_t>(background)]);
      } else {
        ASSERT_TRUE(VTERM_COLOR_IS_RGB(&shown.fg));
        ASSERT_TRUE(VTERM_COLOR_IS_RGB(&shown.bg));
        const std::uint32_t fg = kVga[static_cast<std::size_t>(foreground)];
        const std::uint32_t bg = kVga[static_cast<std::size_t>(background)];
        ASSERT_EQ(shown.fg.rgb.red, fg >> 16);
        ASSERT_EQ(shown.fg.rgb.green, (fg >> 8) & 0xFF);
        ASSERT_EQ(shown.fg.rgb.blue, fg & 0xFF);
        ASSERT_EQ(shown.bg.rgb.red, bg >> 16);
        ASSERT_EQ(shown.bg.rgb.green, (bg >> 8) & 0xFF);
        ASSERT_EQ(shown.bg.rgb.blue, bg & 0xFF);
      }
    }
}

// The default background tells a cleared cell from a drawn space, whose background ExpectShows
// requires to be an explicit colour.
void ExpectBlank(const VtermScreen& screen, int row, int column) {
  const VTermScreenCell shown = screen.Cell(row, column);
  ASSERT_EQ(screen.Character(row, column), U' ') << row << "," << column;
  ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&shown.bg)) << row << "," << column;
}

TEST(Cp437, GlyphsOfTheCodePage) {
  const struct {
    std::uint8_t byte;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x07, U'\u2022'}, {0x0A, U'\u25D9'},
               {0x1B, U'\u2190'}, {0x1F, U'\u25BC'}, {'A', U'A'},       {0x7F, U'\u2302'},
               {0x80, U'\u00C7'}, {0xAF, U'\u00BB'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
               {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'},
               {0xFF, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(GlyphOf(c.byte), c.glyph) << int{c.byte};
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_GE(GlyphOf(static_cast<std::uint8_t>(byte)), U' ') << byte;
    // Byte 0 is outside the round trip: its glyph is the space, which in the code page belongs to
    // 20h as well, so it has no single way back.
    if (byte >= 0x80 || byte < 0x20 || byte == 0x7F) {
      EXPECT_EQ(Cp437Of(GlyphOf(static_cast<std::uint8_t>(byte))), byte) << byte;
    }
  }
}

TEST(Renderer, TerminalShowsEveryCellInSixteenColours) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(cells::kRows, cells::kColumns);
  const cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
}

TEST(Renderer, TerminalShowsEveryCellInTrueColour) {
  Renderer renderer(Palette::kTrueColor);
  VtermScreen screen(cells::kRows, cells::kColumns);
  const cells::CellBuffer buffer = Picture(5);
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kTrueColor);
}

TEST(Renderer, ColourOrderOfTheNamedColours) {
  // DOS blue, red and brown as the terminal names them: SGR 34, 31 and 33.
  Renderer renderer(Palette::kSixteen);
  cells::CellBuffer buffer;
  // Foreground 1 becomes 4 and background 4 becomes 1, hence 34;41. Below, foreground 6 on
  // background 0 gives 33;40.
  buffer.Fill(cells::Cell{'x', cells::MakeAttribute(1, 4)});
  buffer.Put(1, 2, cells::Cell{'y', cells::MakeAttribute(6, 0)});
  const std::string out = Render(renderer, buffer);
  EXPECT_NE(out.find("34;41m"), std::string::npos) << out.substr(0, 40);
  EXPECT_NE(out.find("33;40m"), std::string::npos);
}

TEST(Renderer, ColoursAreSentOnlyWhereTheyChange) {
  Renderer renderer(Palette::kSixteen);
  cells::CellBuffer buffer;
  buffer.Fill(cells::Cell{' ', cells::MakeAttribute(15, 1)});
  buffer.FillRow(5, 10, 20, cells::Cell{'-', cells::MakeAttribute(14, 1)});
  const std::string out = Render(renderer, buffer);
  std::size_t sgr = 0;
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    // The first of these letters after ESC [ is taken as the end of the sequence, and m marks a
    // colour change. A final letter not in the list would make the search run on into later output
    // and spoil the count.
    const std::size_t end = out.find_first_of("ABCDGHJKdhlm", at + 2);
    if (end != std::string::npos && out[end] == 'm') ++sgr;
  }
  // The reset before clearing, the screen's colours, the field's and back.
  EXPECT_EQ(sgr, 4u) << out;
}

TEST(Renderer, SecondRenderSendsOnlyTheChangedRow) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(cells::kRows, cells::kColumns);
  cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer));
  // Drops the damage of the first drawing, which covers far more than the row checked below.
  screen.TakeDamage();
  // The picture holds D4h to DFh in these twelve cells and F to Q replace them, so each one really
  // changes.
  for (int column = 5; column <= 16; ++column)
    buffer.Put(10, column, cells::Cell{static_cast<std::uint8_t>('A' + column), 0x4E});
  screen.Feed(Render(renderer, buffer));
  const auto damage = screen.TakeDamage();
  EXPECT_FALSE(damage.empty());
  for (const VTermPos& position : damage) {
    EXPECT_EQ(position.row, 10);
    EXPECT_GE(position.col, 5);
    EXPECT_LE(position.col, 16);
  }
  ExpectShows(screen, buffer, Palette::kSixteen);
}

TEST(Renderer, UnchangedRenderSendsNothing) {
  Renderer renderer(Palette::kSixteen);
  const cells::CellBuffer buffer = Picture();
  for (const CursorShape cursor : {CursorShape{1, 1, false}, CursorShape{12, 40, true}}) {
    // Brings the terminal to this picture and cursor, so that the identical call after it has
    // nothing left to send. In the second round only the cursor differs from before.
    Render(renderer, buffer, cursor);
    EXPECT_EQ(Render(renderer, buffer, cursor), "");
  }
}

TEST(Renderer, ControlBytesShowAsGlyphs) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(cells::kRows, cells::kColumns);
  cells::CellBuffer buffer;
  // Byte b goes to column b + 1, so 07h is in column 8 and 0Ah in column 11. Sent raw, such bytes
  // would act on the terminal instead of filling a cell.
  for (int byte = 0; byte < 0x20; ++byte)
    buffer.Put(3, byte + 1, cells::Cell{static_cast<std::uint8_t>(byte), 0x07});
  buffer.Put(3, 33, cells::Cell{0x7F, 0x07});
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
  EXPECT_EQ(screen.Character(3, 8), U'\u2022');   // 07h, not a bell
  EXPECT_EQ(screen.Character(3, 11), U'\u25D9');  // 0Ah, not a line feed
}

TEST(Renderer, CursorShownAtItsCellOnlyWhenVisible) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(cells::kRows, cells::kColumns);
  const cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer, {12, 40, true}));
  EXPECT_TRUE(screen.CursorVisible());
  // Cursor() counts from 0, while the cursor given to the renderer counts from 1: row 12, column
  // 40 is read back as 11 and 39.
  EXPECT_EQ(screen.Cursor().row, 11);
  EXPECT_EQ(screen.Cursor().col, 39);
  screen.Feed(Render(renderer, buffer, {12, 40, false}));
  EXPECT_FALSE(screen.CursorVisible());
  // The bottom right corner is the cell where a stray wrap would scroll the screen; the comparison
  // at the end shows that the picture stayed in place.
  screen.Feed(Render(renderer, buffer, {25, 80, true}));
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.Cursor().row, 24);
  EXPECT_EQ(screen.Cursor().col, 79);
  ExpectShows(screen, buffer, Palette::kSixteen);
}

// A shown cursor is hidden while cells are drawn, so that it is never seen running across
// the screen; a move alone needs no hiding.
TEST(Renderer, VisibleCursorIsHiddenWhileCellsAreDrawn) {
  Renderer renderer(Palette::kSixteen);
  cells::CellBuffer buffer = Picture();
  Render(renderer, buffer, {12, 40, true});
  buffer.Put(5, 5, cells::Cell{'x', 0x1E});
  const std::string changed = Render(renderer, buffer, {12, 41, true});
  // Searching backwards from position 0 can match only at the very start. The last six bytes are
  // the whole show sequence, so nothing is drawn or moved after the cursor reappears.
  EXPECT_EQ(changed.rfind("\x1b[?25l", 0), 0u) << changed;
  EXPECT_EQ(changed.substr(changed.size() - 6), "\x1b[?25h") << changed;
  const std::string moved = Render(renderer, buffer, {12, 42, true});
  EXPECT_EQ(moved.find("\x1b[?25"), std::string::npos) << moved;
  EXPECT_FALSE(moved.empty());
}

TEST(Renderer, LargerTerminalShowsTheScreenTopLeftAndClearsTheRest) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(40, 100);
  // Old text for the renderer to clear: 3999 of the 4000 cells, stopping short of the last corner.
  screen.Feed("\x1b[H" + std::string(40 * 100 - 1, 'X'));
  // The renderer takes columns before rows, the emulated screen rows before columns.
  renderer.Resize(100, 40);
  const cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
  // Beside the picture, in rows 1 to 25, the blank part starts at column 81; below it, whole rows
  // must be blank.
  for (int row = 1; row <= 40; ++row)
    for (int column = row <= 25 ? 81 : 1; column <= 100; ++column) ExpectBlank(screen, row, column);

  // After a resize, what the terminal shows outside is cleared again and all is redrawn.
  screen.Resize(50, 120);
  // Both texts lie outside the picture, one below it and one to its right, and are written after
  // the screen has grown, so only a fresh clear can remove them.
  screen.Feed("\x1b[30;1H" + std::string(100, 'Y') + "\x1b[10;90HZZZ");
  renderer.Resize(120, 50);
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
  ExpectBlank(screen, 30, 1);
  ExpectBlank(screen, 10, 90);
}

TEST(Renderer, SmallerTerminalShowsTheNoticeUntilLargeEnough) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(20, 60);
  renderer.Resize(60, 20);
  const cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer));
  const std::string notice = kTooSmallNotice;
  for (std::size_t i = 0; i < notice.size(); ++i)
    EXPECT_EQ(screen.Character(1, static_cast<int>(i) + 1), static_cast<char32_t>(notice[i]));
  ExpectBlank(screen, 2, 1);
  // With the notice already up, even a different picture sends nothing.
  EXPECT_EQ(Render(renderer, Picture(3)), "");

  // The size now fits exactly, so the same renderer must replace the notice with the full picture.
  screen.Resize(25, 80);
  renderer.Resize(80, 25);
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
}

TEST(Renderer, InvalidateRedrawsEverything) {
  Renderer renderer(Palette::kSixteen);
  VtermScreen screen(cells::kRows, cells::kColumns);
  const cells::CellBuffer buffer = Picture();
  screen.Feed(Render(renderer, buffer));
  // This goes to the screen behind the renderer's back. Without Invalidate() the next render would
  // find the picture unchanged and send nothing, leaving the foreign text in place.
  screen.Feed("\x1b[H\x1b[2Jshell was here");
  renderer.Invalidate();
  screen.Feed(Render(renderer, buffer));
  ExpectShows(screen, buffer, Palette::kSixteen);
}

}  // namespace
}  // namespace ruk::host::terminal

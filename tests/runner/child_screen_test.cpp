/*
 * Checks the code page 437 tables and ChildScreen, which draws a child program's output, escape
 * sequences included, on the console surface and turns console keys into the bytes a terminal
 * would send. The tests set up the surface, feed bytes and read the cells back. Those that check
 * the surface's cursor call Finish first.
 */
#include "host/runner/child_screen.h"

#include <gtest/gtest.h>

#include "cells/cp437.h"
#include "tests/support/fake_surface.h"

namespace ruk::host::runner {
namespace {

using testing::SurfaceHost;

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
  // The counter is an int because a byte would wrap after 255 and the loop would never end. Byte 0
  // is left out.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(cells::Cp437Of(cells::GlyphOf(static_cast<std::uint8_t>(byte))), byte);
  }
  EXPECT_EQ(cells::GlyphOf(0xFF), U'\u00A0');
  EXPECT_EQ(cells::Cp437Of(U'\u20AC'), '?');  // the euro sign has no byte
}

TEST(ChildScreen, ScrollingInsideARegionKeepsTheRowsOutsideIt) {
  SurfaceHost host;
  host.surface.MoveTo(1, 1);
  host.surface.Write("one");
  host.surface.MoveTo(25, 1);
  host.surface.Write("status");
  host.surface.SetColor(7, 4);
  ChildScreen screen(host.surface);
  // Region rows 2-24; a line feed at its bottom scrolls only the region.
  screen.Feed("\x1b[2;24r\x1b[2;1Hsecond\x1b[24;1Hlast\n");
  screen.Finish();
  EXPECT_EQ(host.Row(1), "one");
  EXPECT_EQ(host.Row(23), "last");
  EXPECT_EQ(host.Row(24), "");
  // Background 4 and foreground 7: 4 * 16 + 7 = 0x47.
  EXPECT_EQ(host.Attribute(24, 1), 0x47);  // brought in with the console's background
  EXPECT_EQ(host.Row(25), "status");
  EXPECT_EQ(host.surface.Row(), 24);
}

TEST(ChildScreen, ErasingUsesTheChildsBackground) {
  SurfaceHost host;
  host.surface.Write("text to erase");
  ChildScreen screen(host.surface);
  // Sequence 44 selects a blue background, DOS colour 1. The erased cells take it up to column 80:
  // 1 * 16 + 7 = 0x17.
  screen.Feed("\x1b[1;1H\x1b[44m\x1b[K");
  EXPECT_EQ(host.Row(1), "");
  EXPECT_EQ(host.Attribute(1, 1), 0x17);
  EXPECT_EQ(host.Attribute(1, 80), 0x17);
}

TEST(ChildScreen, ABlinkingConsoleColourBlinksUntilTheChildSetsItsOwn) {
  SurfaceHost host;
  host.surface.SetColor(28, 1);  // blinking light red on blue
  ChildScreen screen(host.surface);
  screen.Feed("a\x1b[32mb\x1b[0mc");
  // Blink 0x80, background 1 and foreground 12 add up to 0x9C. Choosing green drops the blink, and
  // the reset brings it back.
  EXPECT_EQ(host.Attribute(1, 1), 0x9C);
  EXPECT_EQ(host.Attribute(1, 2), 0x12);
  EXPECT_EQ(host.Attribute(1, 3), 0x9C);
}

TEST(ChildScreen, KeysFollowTheChildsKeyboardModes) {
  SurfaceHost host;
  ChildScreen screen(host.surface);
  std::string sent;
  screen.SetSender([&sent](std::string_view bytes) { sent += bytes; });
  struct Case {
    const char* modes;  // what the child set beforehand
    std::string key;
    std::string bytes;
  };
  // All cases share one screen, so modes carry over: the third case has to switch off what the
  // second switched on. Extended keys start with a zero byte, hence the explicit length of 2.
  const Case cases[] = {
      {"", std::string("\0H", 2), "\x1b[A"},             // Up
      {"\x1b[?1h", std::string("\0H", 2), "\x1bOA"},     // Up in application cursor mode
      {"\x1b[?1l", std::string("\0s", 2), "\x1b[1;5D"},  // Ctrl+Left
      {"", std::string("\0;", 2), "\x1bOP"},             // F1
      {"", std::string("\0\x10", 2), "\x1bq"},           // Alt+Q
      {"", "\r", "\r"},                                  // Enter
      {"", "\x08", "\x7f"},                              // Backspace
      {"", "\x03", "\x03"},                              // Ctrl+C
      {"", "\x82", "\xC3\xA9"},                          // e acute, as UTF-8
      {"", std::string("\0\0", 2), ""},                  // a key without an equivalent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    screen.Feed(c.modes);
    // Cleared after the modes are fed, so only the key's own bytes are compared.
    sent.clear();
    screen.SendKey(c.key);
    EXPECT_EQ(sent, c.bytes);
  }
}

TEST(ChildScreen, TheRunnersMessagesAreWrittenLikeOutput) {
  SurfaceHost host;
  host.surface.MoveTo(3, 1);
  ChildScreen screen(host.surface);
  // The line feed inside the message becomes "?", so the message stays on one row, and 0xB0 is
  // kept as a code page 437 byte. Afterwards the cursor is at the start of the next row.
  screen.WriteMessage("Cannot read input from A\nB: \xB0");
  screen.Finish();
  EXPECT_EQ(host.Row(3), "Cannot read input from A?B: \xB0");
  EXPECT_EQ(host.surface.Row(), 4);
  EXPECT_EQ(host.surface.Column(), 1);
}

}  // namespace
}  // namespace ruk::host::runner

/*
 * Checks the filter between a child's output and libvterm, first alone and then inside
 * ChildScreen. The guard's cases are cut in two at every position, because reads from a terminal
 * can split a sequence anywhere and the guard must carry its state over. The ChildScreen tests
 * feed bytes through to a fake surface, collect through SetSender what goes back to the child, and
 * call Finish before they look at the result.
 */
#include "host/runner/output_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "host/runner/child_screen.h"
#include "tests/support/fake_surface.h"

namespace ruk::host::runner {
namespace {

struct GuardCase {
  const char* name;
  std::string input;
  std::string expected;
};

// One guard takes both pieces, so what it remembers from the first applies to the second. A cut at
// 0 or at the full length leaves one piece empty, which must change nothing.
std::string Screened(const std::string& input, std::size_t cut) {
  OutputGuard guard;
  std::string out;
  guard.Screen(std::string_view(input).substr(0, cut), out);
  guard.Screen(std::string_view(input).substr(cut), out);
  return out;
}

TEST(OutputGuard, PassesWhatLibvtermTakesAndStopsWhatBreaksIt) {
  const std::string sixteen = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m";
  // Sixteen semicolons separate seventeen parameters, one more than is let through.
  const std::string seventeen = "\x1b[;;;;;;;;;;;;;;;;3X";
  // A dropped sequence leaves no gap, so the text around it joins up. Repeats are written out: "x"
  // with a count of 3 gives four x, and a huge count stops at 25 * 80 = 2000 copies after the
  // first. A control inside a sequence comes out ahead of it. Some literals are broken before a
  // "b" because a \x escape would take that letter as another hex digit, and two strings are given
  // a length because they hold a zero byte.
  const GuardCase cases[] = {
      {"text and controls", "ab\r\n\t\x07", "ab\r\n\t\x07"},
      {"ordinary sequences", "\x1b[2J\x1b[?1049h\x1b]0;t\x07\x1b(B",
       "\x1b[2J\x1b[?1049h\x1b]0;t\x07\x1b(B"},
      {"sixteen parameters", sixteen, sixteen},
      {"seventeen parameters", "a" + seventeen + "b", "ab"},
      {"colons count as separators", "\x1b[38:2:::::::::::::::::1m", ""},
      {"UTF-8 text", "\xc3\xa9\xe2\x94\x80", "\xc3\xa9\xe2\x94\x80"},
      {"UTF-8 C1 controls",
       "a\xc2\x80\xc2\x9f"
       "b",
       "ab"},
      {"repeat of the last character", "x\x1b[3b", "xxxx"},
      {"repeat without count", "x\x1b[b", "xx"},
      {"repeat of a UTF-8 character", "\xe2\x94\x80\x1b[2b",
       "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"},
      {"repeat before any character", "\x1b[2b", ""},
      {"repeat after a lone combining mark", "\xcc\x81\x1b[2b", "\xcc\x81"},
      {"repeat capped at a screen", "x\x1b[99999999999999b", std::string(1 + 25 * 80, 'x')},
      {"private repeat form dropped", "x\x1b[?2b", "x"},
      {"repeat after intermediates dropped", "x\x1b-[2b", "x"},
      {"control inside an escape acts at once", "x\x1b\r[2b", "x\rxx"},
      {"high bytes inside sequences passed over",
       "x\x1b\xff[1\xc2\x80"
       "b",
       "xx"},
      {"cancel ends an escape", "x\x1b\x18[2b", "x\x18[2b"},
      {"intermediates kept on other sequences", "\x1b([1m", "\x1b([1m"},
      {"control inside a sequence acts at once", "\x1b[1\r;2H", "\r\x1b[1;2H"},
      {"escape abandons a sequence", "\x1b[12\x1b[3A", "\x1b[3A"},
      {"escape abandons an escape",
       std::string("\x1b!\x1b[2\0b[\x02"
                   "b",
                   10),
       std::string("\0[\x02"
                   "b",
                   4)},
      {"cancel abandons a sequence", "\x1b[12\x18z", "\x18z"},
      {"escape abandoned by an escape", "\x1b\x1b[1m\x1b(\x1b\x98\x1bPx\x1b\\\x1b", "\x1b[1m"},
      {"status request libvterm answers", "\x1bP$q\"q\x1b\\", "\x1bP$q\"q\x1b\\"},
      {"status request ended by BEL", "\x1bP$qm\x07", "\x1bP$qm\x1b\\"},
      {"controls inside a status request", "\x1bP$q\nr\x7f\x1b\\", "\n\x1bP$qr\x1b\\"},
      {"status request after intermediates", "\x1b(P$qs\x1b\\", "\x1bP$qs\x1b\\"},
      {"unknown status request", "a\x1bP$q m\x1b\\b", "ab"},
      {"status request abandoned by an escape", "\x1bP$qt\x1b[1m", "\x1b[1m"},
      {"status request cancelled", "\x1bP$qt\x18x", "\x18x"},
      {"other device control strings dropped",
       "a\x1bP1$qm\x1b\\\x1bP+q544e\x07"
       "b",
       "ab"},
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      EXPECT_EQ(Screened(c.input, cut), c.expected);
    }
  }
}

// Requests for settings libvterm cannot report are answered here as a terminal that does not
// know them; libvterm's own answers come in their place among the others.
TEST(ChildScreen, StatusRequestsAreAnsweredInOrder) {
  // The 0 before "$r" says that the setting is not known. A known one is answered with 1 and its
  // value, as in "1;25r" for a scrolling region of rows 1 to 25.
  const std::string unknown = "\x1bP0$r\x1b\\";
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {"\x1bP$q m\x1b\\", unknown},
      {"\x1bP$qt\x1b\\", unknown},
      {"\x1bP$q\"p\x1b\\", unknown},
      {"\x1bP$q*|\x1b\\", unknown},
      {"\x1bP$q\x1b\\", unknown},
      {"\x1bP$qmm\x07", unknown},
      {"\x1bP$q\xc2\x9c\x1b\\", unknown},
      {"\x1bP$q" + std::string(300, 'x') + "\x1b\\", unknown},
      {"\x1b(P$qt\x1b\\", unknown},
      {"\x1b *P$qt\x1b\\", unknown},
      {"\x1bP$qr\x1b\\", "\x1bP1$r1;25r\x1b\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    testing::SurfaceHost host;
    ChildScreen screen(host.surface);
    std::string answers;
    screen.SetSender([&answers](std::string_view bytes) { answers += bytes; });
    // The request stands between two that libvterm answers itself, so a reply out of turn would
    // show. The first 4 bytes are the whole status query, answered with "0n"; the last asks for
    // the cursor, which "ok" has moved to column 3, hence "1;3R".
    const std::string input = "\x1b[5n" + c.request + "ok\x1b[6n";
    screen.Feed(std::string_view(input).substr(0, 4));
    screen.Feed(std::string_view(input).substr(4));
    screen.Finish();
    EXPECT_EQ(answers, "\x1b[0n" + c.answer + "\x1b[1;3R");
    EXPECT_EQ(host.Text(1, 1, 3), "ok ");
  }
}

// libvterm keeps only the last write's part of a string: split anywhere, a string that is
// no status request must not become one.
TEST(ChildScreen, StringsSplitBetweenReadsAreNoStatusRequests) {
  // Each string only looks like a status request from some point on: cut after the second P, the
  // first one leaves "$q m" as the start of the next piece.
  for (const std::string input : {"\x1bPP$q m\x1b\\", "\x1bPm$qt\x07", "\x1bP123$q*|\x1b\\"}) {
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
      SCOPED_TRACE(::testing::PrintToString(input) + " cut at " + std::to_string(cut));
      testing::SurfaceHost host;
      ChildScreen screen(host.surface);
      std::string answers;
      screen.SetSender([&answers](std::string_view bytes) { answers += bytes; });
      screen.Feed(std::string_view(input).substr(0, cut));
      screen.Feed(std::string_view(input).substr(cut));
      screen.Feed("ok");
      screen.Finish();
      EXPECT_EQ(answers, "");
      // Finding "ok" in column 1 shows that the string had ended and that none of it was printed.
      EXPECT_EQ(host.Text(1, 1, 3), "ok ");
    }
  }
}

// What the child writes can no longer hang the program or move the cursor off the screen.
TEST(ChildScreen, HostileSequencesLeaveTheConsoleWorking) {
  testing::SurfaceHost host;
  host.surface.MoveTo(5, 1);
  ChildScreen screen(host.surface);
  screen.Feed("\x1b[2b");                            // a repeat with nothing to repeat
  screen.Feed("\xc2\x80\xc2\x80\xc2\x80");           // C1 controls that moved libvterm left
  screen.Feed("\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;3X");  // more parameters than libvterm holds
  screen.Feed("ok\x1b[2b");
  screen.Finish();
  // "ok" and two repeats of its last letter fill columns 1 to 4 and leave the cursor in column 5,
  // so the three feeds before it moved nothing.
  EXPECT_EQ(host.Text(5, 1, 4), "okkk");
  EXPECT_EQ(host.surface.CursorRow(), 5);
  EXPECT_EQ(host.surface.CursorColumn(), 5);
}

}  // namespace
}  // namespace ruk::host::runner

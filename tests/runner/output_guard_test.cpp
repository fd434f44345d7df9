#include "host/runner/output_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "host/runner/child_screen.h"
#include "tests/support/fake_host.h"

namespace ruk::host::runner {
namespace {

struct GuardCase {
  const char* name;
  std::string input;
  std::string expected;
};

std::string Screened(const std::string& input, std::size_t cut) {
  OutputGuard guard;
  std::string out;
  guard.Screen(std::string_view(input).substr(0, cut), out);
  guard.Screen(std::string_view(input).substr(cut), out);
  return out;
}

TEST(OutputGuard, PassesWhatLibvtermTakesAndStopsWhatBreaksIt) {
  const std::string sixteen = "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m";
  const std::string seventeen = "\x1b[;;;;;;;;;;;;;;;;3X";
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
  };
  for (const auto& c : cases) {
    for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
      SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
      EXPECT_EQ(Screened(c.input, cut), c.expected);
    }
  }
}

// What the child writes can no longer hang the program or move the cursor off the screen.
TEST(ChildScreen, HostileSequencesLeaveTheConsoleWorking) {
  testing::FakeHost host;
  host.console.MoveTo(5, 1);
  ChildScreen screen(host.console);
  screen.Feed("\x1b[2b");                            // a repeat with nothing to repeat
  screen.Feed("\xc2\x80\xc2\x80\xc2\x80");           // C1 controls that moved libvterm left
  screen.Feed("\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;3X");  // more parameters than libvterm holds
  screen.Feed("ok\x1b[2b");
  screen.Finish();
  EXPECT_EQ(host.Text(5, 1, 4), "okkk");
  EXPECT_EQ(host.console.CursorRow(), 5);
  EXPECT_EQ(host.console.CursorColumn(), 5);
}

}  // namespace
}  // namespace ruk::host::runner

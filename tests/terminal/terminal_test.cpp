#include "host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "host/terminal/key_table.h"
#include "pty.h"
#include "tests/support/eventually.h"
#include "vterm_screen.h"

namespace ruk::host::terminal {
namespace {

using std::chrono::milliseconds;
using testing::Pty;

termios ModesOf(int fd) {
  termios modes{};
  EXPECT_EQ(tcgetattr(fd, &modes), 0);
  return modes;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

bool Raw(const termios& modes) {
  return (modes.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (ICRNL | IXON)) == 0 && modes.c_cc[VMIN] == 1;
}

// How long a test waits for what must come: far beyond what it takes even on a loaded machine.
constexpr std::chrono::seconds kPatience(20);

// Waits until `condition` holds, at most kPatience.
template <typename Condition>
bool Eventually(Condition condition) {
  return ruk::testing::Eventually(condition, kPatience, milliseconds(2));
}

std::unique_ptr<Terminal> OpenOn(const Pty& pty) {
  auto opened = Terminal::OpenOn(pty.Slave(), pty.Slave());
  EXPECT_TRUE(opened.ok()) << opened.failure().words;
  return opened ? std::move(opened).value() : nullptr;
}

std::string Scan(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

TEST(Terminal, RefusesWhatIsNotATerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto opened = Terminal::OpenOn(fds[0], fds[1]);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.failure().words,
            "ruk: needs an interactive terminal (standard input and output must be a terminal)");
  close(fds[0]);
  close(fds[1]);
}

TEST(Terminal, RawFromOpenToRestoreThenModesExactlyAsBefore) {
  Pty pty;
  pty.StartReading();
  const termios before = ModesOf(pty.Slave());
  pty.Type("\x1b[7;9R");  // the answer to the cursor query
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  EXPECT_TRUE(Raw(ModesOf(pty.Slave())));
  EXPECT_EQ(terminal->StartCursor().row, 7);
  EXPECT_EQ(terminal->StartCursor().column, 9);
  EXPECT_EQ(keys.Queued(), 0u);  // the answer is no key

  terminal->Present(cells::CellBuffer{}, CursorShape{3, 4, false});
  terminal->Restore();
  EXPECT_TRUE(SameModes(ModesOf(pty.Slave()), before));
  // Colours reset, cursor shown at the console's cursor.
  EXPECT_TRUE(pty.WaitForOutput("\x1b[0m\x1b[?25h\x1b[3;4H"));
  terminal->Restore();
  EXPECT_TRUE(SameModes(ModesOf(pty.Slave()), before));
}

TEST(Terminal, StartCursorIsTopLeftWithoutAnAnswer) {
  Pty pty;
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  EXPECT_EQ(terminal->StartCursor().row, 1);
  EXPECT_EQ(terminal->StartCursor().column, 1);
  // An answer that comes too late (a slow link) is still no key: it would end the first
  // "Hit Any Key" wait on its own.
  pty.Type("\x1b[7;9Rx");
  ASSERT_TRUE(keys.WaitForKeys(0, terminal->Now() + kPatience));
  EXPECT_EQ(keys.TakeKey(), "x");
  EXPECT_EQ(keys.Queued(), 0u);
  EXPECT_EQ(terminal->StartCursor().row, 1);
}

TEST(Terminal, KeysAreQueuedAsTyped) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  pty.Type("\x1b[Ax\x1b[12;34R\n");
  ASSERT_TRUE(keys.WaitForKeys(3, terminal->Now() + kPatience));
  EXPECT_EQ(keys.TakeKey(), Scan(0x48));
  EXPECT_EQ(keys.TakeKey(), "x");
  EXPECT_EQ(keys.TakeKey(), Scan(0));  // a report nobody asked for is one key
  EXPECT_EQ(keys.TakeKey(), "\r");
  EXPECT_EQ(keys.TakeKey(), "");

  // A sequence split between reads is still one key.
  pty.Type("\x1b[1;");
  EXPECT_FALSE(keys.WaitForKeys(0, terminal->Now() + milliseconds(20)));
  pty.Type("5C");
  ASSERT_TRUE(keys.WaitForKeys(0, terminal->Now() + kPatience));
  EXPECT_EQ(keys.TakeKey(), Scan(0x74));

  pty.Type("ab");
  ASSERT_TRUE(keys.WaitForKeys(1, terminal->Now() + kPatience));
  EXPECT_TRUE(keys.TakeFirst("b", 0));
  EXPECT_EQ(keys.TakeKeyAt(0), "a");
  pty.Type("cd");
  ASSERT_TRUE(keys.WaitForKeys(1, terminal->Now() + kPatience));
  keys.DiscardQueued();
  EXPECT_EQ(keys.Queued(), 0u);
}

TEST(Terminal, LoneEscapeAfterAShortQuiet) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  const auto start = terminal->Now();
  pty.Type("\x1b");
  ASSERT_TRUE(keys.WaitForKeys(0, start + kPatience));
  const auto waited = terminal->Now() - start;
  EXPECT_EQ(keys.TakeKey(), "\x1b");
  // Not before the quiet; and settled by it, not by the far deadline.
  EXPECT_GE(waited, milliseconds(20));
  EXPECT_LT(waited, kPatience / 2);
}

// Only an Escape (or ESC O) is settled by the short quiet: a sequence already under way
// waits for its final byte, however late the rest comes (a slow link), so that a cursor
// report never turns into the menu keys 2 and 1.
TEST(Terminal, SequenceCutByAQuietIsStillOneKey) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  const struct {
    const char* first;
    const char* rest;
    std::string key;
  } cases[] = {{"\x1b[2", ";1R", Scan(0)},
               {"\x1b[", "A", Scan(0x48)},
               {"\x1b[1;", "5C", Scan(0x74)},
               {"\x1b[[", "A", Scan(0x3B)},
               {"\xe2\x96", "\x88", std::string(1, '\xDB')}};
  for (const auto& c : cases) {
    pty.Type(c.first);
    EXPECT_FALSE(keys.WaitForKeys(0, terminal->Now() + milliseconds(80))) << c.rest;
    pty.Type(c.rest);
    ASSERT_TRUE(keys.WaitForKeys(0, terminal->Now() + kPatience)) << c.rest;
    EXPECT_EQ(keys.TakeKey(), c.key) << c.rest;
    EXPECT_EQ(keys.Queued(), 0u) << c.rest;
  }
  // Held, the waits still sleep: a 100 ms wait wakes a handful of times, where a spinning
  // one would wake thousands.
  pty.Type("\x1b[1");
  const auto wakeups = terminal->Wakeups();
  EXPECT_FALSE(keys.WaitForKeys(0, terminal->Now() + milliseconds(100)));
  EXPECT_LE(terminal->Wakeups() - wakeups, 50u);
}

// A sequence left unfinished for long (Alt+[ then digits) is taken as the keys it holds, so
// that the menu is not swallowed by a sequence that never ends.
TEST(Terminal, SequenceUnfinishedForLongIsTheKeysItHolds) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  pty.Type("\x1b[3");
  EXPECT_FALSE(keys.WaitForKeys(0, terminal->Now() + milliseconds(80)));
  pty.Type("5");
  ASSERT_TRUE(keys.WaitForKeys(2, terminal->Now() + std::chrono::seconds(10)));
  EXPECT_EQ(keys.TakeKey(), AltKey('['));
  EXPECT_EQ(keys.TakeKey(), "3");
  EXPECT_EQ(keys.TakeKey(), "5");
  pty.Type("1");
  ASSERT_TRUE(keys.WaitForKeys(0, terminal->Now() + std::chrono::seconds(2)));
  EXPECT_EQ(keys.TakeKey(), "1");
}

TEST(Terminal, WaitWithADeadlineSleepsUntilIt) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  const auto start = terminal->Now();
  const auto wakeups = terminal->Wakeups();
  EXPECT_FALSE(keys.WaitForKeys(0, start + milliseconds(100)));
  EXPECT_GE(terminal->Now() - start, milliseconds(100));
  EXPECT_LE(terminal->Wakeups() - wakeups, 50u);  // asleep, not spinning
}

TEST(Terminal, PresentSendsOnlyWhatChanged) {
  Pty pty;
  pty.StartReading();
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  cells::CellBuffer buffer;
  buffer.Fill(cells::Cell{' ', cells::MakeAttribute(15, 1)});
  for (int column = 1; column <= 10; ++column)
    buffer.Put(2, column, cells::Cell{static_cast<std::uint8_t>(0xC3 + column), 0x1E});
  terminal->Present(buffer, CursorShape{5, 6, true});
  ASSERT_TRUE(pty.WaitForOutput("\x1b[?25h"));
  testing::VtermScreen screen(25, 80);
  screen.Feed(pty.Output());
  EXPECT_EQ(screen.Character(2, 1), U'\u2500');  // C4h
  EXPECT_EQ(screen.Cursor().row, 4);
  EXPECT_EQ(screen.Cursor().col, 5);

  terminal->Present(buffer, CursorShape{5, 6, true});
  terminal->Bell();
  ASSERT_TRUE(pty.WaitForOutput("\a"));
  EXPECT_EQ(pty.Output(), "\a");  // nothing else: the picture was unchanged
}

TEST(Terminal, MaybePresentCoalescesLongWrites) {
  Pty pty;
  pty.StartReading();
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  cells::CellBuffer buffer;
  terminal->Present(buffer, CursorShape{});
  ASSERT_TRUE(pty.WaitForOutput("\x1b[2J"));
  pty.Output();
  // Many writes in quick succession: only the last picture needs to go out, at the wait.
  for (int i = 0; i < 200; ++i) {
    buffer.Put(1, 1 + i % 80, cells::Cell{static_cast<std::uint8_t>('a' + i % 26), 0x07});
    terminal->MaybePresent(buffer, CursorShape{});
  }
  keys.WaitForKeys(0, terminal->Now() + milliseconds(30));
  testing::VtermScreen screen(25, 80);
  screen.Feed("\x1b[H");
  std::string output;
  const auto row_shown = [&] {
    const std::string more = pty.Output();
    output += more;
    screen.Feed(more);
    for (int column = 1; column <= 80; ++column) {
      if (screen.Character(1, column) != static_cast<char32_t>(buffer.Get(1, column).character))
        return false;
    }
    return true;
  };
  EXPECT_TRUE(Eventually(row_shown));
  EXPECT_LT(output.size(), 200u * 20u);
}

TEST(Terminal, ResizeRedrawsEverythingAtTheNextWait) {
  Pty pty;
  pty.StartReading();
  pty.Type("\x1b[1;1R");
  auto terminal = OpenOn(pty);
  ASSERT_NE(terminal, nullptr);
  KeyQueue keys(*terminal);
  cells::CellBuffer buffer;
  buffer.Fill(cells::Cell{'#', cells::MakeAttribute(14, 1)});
  terminal->Present(buffer, CursorShape{});
  ASSERT_TRUE(pty.WaitForOutput("#"));
  pty.Output();

  const auto resize = [&](int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(ioctl(pty.Master(), TIOCSWINSZ, &size), 0);
    raise(SIGWINCH);  // the pty is no one's controlling terminal here
    keys.WaitForKeys(0, terminal->Now() + milliseconds(20));
  };
  resize(30, 100);
  ASSERT_TRUE(pty.WaitForOutput(std::string(80, '#')));
  testing::VtermScreen larger(30, 100);
  larger.Feed("\x1b[H" + std::string(3000, 'X') + pty.Output());
  EXPECT_EQ(larger.Character(25, 80), U'#');
  EXPECT_EQ(larger.Character(25, 81), U' ');
  EXPECT_EQ(larger.Character(26, 1), U' ');

  resize(20, 60);
  ASSERT_TRUE(pty.WaitForOutput(kTooSmallNotice));
  pty.Output();
  resize(25, 80);
  ASSERT_TRUE(pty.WaitForOutput(std::string(80, '#')));
}

// Runs `body` in a child that holds the terminal; returns its pid once it has taken it.
template <typename Body>
pid_t ChildHoldingTheTerminal(const Pty& pty, Body body) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    body(ready[1]);
    _exit(0);
  }
  close(ready[1]);
  pid_t reported = 0;
  pollfd wait_ready{ready[0], POLLIN, 0};
  if (poll(&wait_ready, 1, 5000) != 1 ||
      read(ready[0], &reported, sizeof reported) != sizeof reported)
    reported = -1;
  close(ready[0]);
  static_cast<void>(pty);
  return reported;
}

// In the child: takes the terminal, says so with its pid, and waits for keys for ever.
void HoldAndWait(const Pty& pty, int ready) {
  auto opened = Terminal::OpenOn(pty.Slave(), pty.Slave());
  if (!opened) _exit(3);
  const std::unique_ptr<Terminal> terminal = std::move(opened).value();
  KeyQueue keys(*terminal);
  terminal->Present(cells::CellBuffer{}, CursorShape{2, 3, false});
  const pid_t self = getpid();
  if (write(ready, &self, sizeof self) != sizeof self) _exit(4);
  for (;;) keys.WaitForKeys(SIZE_MAX, std::nullopt);
}

TEST(Terminal, SigtermGivesTheTerminalBackThenDiesBySigterm) {
  Pty pty;
  pty.Type("\x1b[1;1R");
  const termios before = ModesOf(pty.Slave());
  const pid_t pid = ChildHoldingTheTerminal(pty, [&](int ready) { HoldAndWait(pty, ready); });
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Raw(ModesOf(pty.Slave())));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
  }
  EXPECT_TRUE(SameModes(ModesOf(pty.Slave()), before));
}

// The state letter of /proc/PID/stat ('?' when the process is gone).
char ProcessState(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  const std::string text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  const auto close_paren = text.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= text.size() ? '?'
                                                                            : text[close_paren + 2];
}

TEST(Terminal, StopGivesTheTerminalBackAndContinueTakesItAgain) {
  Pty pty;
  const termios before = ModesOf(pty.Slave());
  // A job of its own in a session on the pty, as under a shell, so that a stop stops it.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t job = ChildHoldingTheTerminal(pty, [&](int ready) {
    setsid();
    if (ioctl(pty.Slave(), TIOCSCTTY, 0) != 0) _exit(5);
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      setpgid(0, 0);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(6);
      HoldAndWait(pty, ready);
    }
    setpgid(grandchild, grandchild);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(pty.Slave(), grandchild);
    if (write(go[1], "g", 1) != 1) _exit(7);
    int status = 0;
    waitpid(grandchild, &status, 0);
    _exit(0);
  });
  close(go[0]);
  close(go[1]);
  ASSERT_GT(job, 0);
  pty.StartReading();  // only after the fork (see ways_out_test.cpp)
  pty.Type("\x1b[1;1R");
  EXPECT_TRUE(Eventually([&] { return Raw(ModesOf(pty.Slave())); }));

  ASSERT_EQ(kill(job, SIGTSTP), 0);
  EXPECT_TRUE(Eventually([&] { return ProcessState(job) == 'T'; }));
  EXPECT_TRUE(SameModes(ModesOf(pty.Slave()), before));
  pty.Output();

  ASSERT_EQ(kill(job, SIGCONT), 0);
  EXPECT_TRUE(Eventually([&] { return Raw(ModesOf(pty.Slave())); }));
  // Continued: everything is drawn again.
  EXPECT_TRUE(pty.WaitForOutput("\x1b[2J"));

  ASSERT_EQ(kill(job, SIGTERM), 0);
  EXPECT_TRUE(Eventually([&] { return ProcessState(job) == '?' || ProcessState(job) == 'Z'; }));
  int status = 0;
  while (wait(&status) > 0) {
  }
  EXPECT_TRUE(SameModes(ModesOf(pty.Slave()), before));
}

// Where the program's process group is orphaned (a session of its own, as a terminal
// multiplexer's pane starts its command), the kernel drops the stop: the terminal is taken
// back at once and drawn again, not left in line mode with echo on.
TEST(Terminal, StopThatDoesNotHappenTakesTheTerminalBackAtOnce) {
  Pty pty;
  const pid_t job = ChildHoldingTheTerminal(pty, [&](int ready) {
    setsid();
    if (ioctl(pty.Slave(), TIOCSCTTY, 0) != 0) _exit(5);
    HoldAndWait(pty, ready);
  });
  ASSERT_GT(job, 0);
  pty.StartReading();
  pty.Type("\x1b[1;1R");
  EXPECT_TRUE(Eventually([&] { return Raw(ModesOf(pty.Slave())); }));
  EXPECT_TRUE(pty.WaitForOutput("\x1b[2J"));  // the first drawing
  pty.Output();

  ASSERT_EQ(kill(job, SIGTSTP), 0);
  EXPECT_TRUE(pty.WaitForOutput("\x1b[?25h"));  // given back for the stop
  EXPECT_TRUE(Eventually([&] { return Raw(ModesOf(pty.Slave())); }));
  EXPECT_TRUE(pty.WaitForOutput("\x1b[2J"));
  EXPECT_NE(ProcessState(job), 'T');

  ASSERT_EQ(kill(job, SIGTERM), 0);
  int status = 0;
  EXPECT_EQ(waitpid(job, &status, 0), job);
}

}  // namespace
}  // namespace ruk::host::terminal

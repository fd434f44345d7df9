// Every way out of the program gives the terminal back with its modes exactly as they were.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "host/terminal/terminal.h"
#include "pty.h"

namespace ruk::host::terminal {
namespace {

using testing::Pty;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

void Fault() {
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}
void Terminate() {
  std::terminate();
}
void Exit() {
  std::exit(0);
}
void HeapOverflow() {
  volatile int index = 4;
  char* bytes = new char[4];
  bytes[index] = 1;
  delete[] bytes;
}

struct Way {
  const char* name;
  int signal_sent;  // 0: the child's own `act` ends it
  void (*act)();
  int killed_by;         // the signal the child must die by; 0: it exits
  const char* reported;  // what standard error must hold; "" for anything
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

void RunWayOut(const Way& way) {
  SCOPED_TRACE(way.name);
  Pty pty;
  pty.Type("\x1b[1;1R");
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &before), 0);
  int ready[2];
  int errors[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(errors), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A test run started in the background has SIGINT and SIGQUIT ignored, which the
    // program rightly keeps; the child starts as from an interactive shell instead.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) ::signal(signal_number, SIG_DFL);
    dup2(errors[1], STDERR_FILENO);
    auto opened = Terminal::OpenOn(pty.Slave(), pty.Slave());
    if (!opened) _exit(3);
    const std::unique_ptr<Terminal> terminal = std::move(opened).value();
    KeyQueue keys(*terminal);
    terminal->Present(cells::CellBuffer{}, CursorShape{2, 3, false});
    if (write(ready[1], "r", 1) != 1) _exit(4);
    if (way.act != nullptr) way.act();
    for (;;) keys.WaitForKeys(SIZE_MAX, std::nullopt);
  }
  // Threads start only after the fork: a child forked while another thread holds an
  // allocator lock could hang.
  pty.StartReading();
  close(ready[1]);
  close(errors[1]);
  pollfd wait_ready{ready[0], POLLIN, 0};
  char byte = 0;
  ASSERT_EQ(poll(&wait_ready, 1, 5000), 1);
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  termios during{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &during), 0);
  if (way.signal_sent != 0) {
    ASSERT_EQ(kill(pid, way.signal_sent), 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string reported = ReadAll(errors[0]);
  close(errors[0]);

  termios after{};
  ASSERT_EQ(tcgetattr(pty.Slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
  if (way.killed_by != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << status << reported;
    EXPECT_EQ(WTERMSIG(status), way.killed_by);
  } else {
    EXPECT_TRUE(WIFEXITED(status)) << status;
  }
  EXPECT_NE(reported.find(way.reported), std::string::npos) << reported;
  // Colours and cursor given back, the cursor at the console's cursor.
  EXPECT_TRUE(pty.WaitForOutput("\x1b[0m\x1b[?25h\x1b[2;3H"));
}

TEST(WaysOut, TerminatingSignalsGiveTheTerminalBackThenKill) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
    RunWayOut({strsignal(signal_number), signal_number, nullptr, signal_number, ""});
}

TEST(WaysOut, ExitGivesTheTerminalBack) {
  RunWayOut({"exit", 0, Exit, 0, ""});
}

TEST(WaysOut, TerminateGivesTheTerminalBackThenAborts) {
  RunWayOut({"terminate", 0, Terminate, SIGABRT, "terminate called"});
}

TEST(WaysOut, CrashGivesTheTerminalBackAndTheHandlerBeforeStillReports) {
  if (kAddressSanitizer) {
    RunWayOut({"fault", 0, Fault, 0, "AddressSanitizer: SEGV"});
    RunWayOut({"heap overflow", 0, HeapOverflow, 0, "heap-buffer-overflow"});
  } else if (kThreadSanitizer) {
    RunWayOut({"fault", 0, Fault, 0, "ThreadSanitizer: SEGV"});
  } else {
    RunWayOut({"fault", 0, Fault, SIGSEGV, ""});
  }
}

}  // namespace
}  // namespace ruk::host::terminal

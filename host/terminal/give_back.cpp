#include "host/terminal/give_back.h"

#include "host/abandoned_tree.h"
#include "host/running_child.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

// Sanitizers call this before they end the program after a report; weak, so that builds
// without a sanitizer link too.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace ruk::host::terminal::give_back {
namespace {

// The state the handlers read: written before they are installed, or as single words.
volatile sig_atomic_t g_held = 0;
// The process that took the terminal: a forked child (before it runs its program) must not
// give back the modes its parent still uses.
pid_t g_owner = 0;
int g_input = -1;
int g_output = -1;
int g_wake = -1;
termios g_saved{};
termios g_raw_modes{};
volatile sig_atomic_t g_return_row = 0;  // 0: nothing shown, the cursor is left alone
volatile sig_atomic_t g_return_column = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

constexpr std::array kDeathSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// What was installed before, by signal number.
std::array<struct sigaction, 65> g_previous{};
std::array<bool, 65> g_installed{};
std::terminate_handler g_previous_terminate = nullptr;
bool g_once_hooks = false;

void WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(g_output, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

// Decimal digits of 1-9999 without the library (not async-signal-safe).
char* PutNumber(char* at, int n) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 8);
  while (count > 0) *at++ = digits[--count];
  return at;
}

// Default colours, cursor shown at the return cursor, the user's modes. Leaves the
// terminal held (a stop takes it again on continue).
void HandBack() {
  const int saved_errno = errno;
  char sequence[48];
  char* at = sequence;
  const auto put = [&at](const char* text) {
    while (*text != '\0') *at++ = *text++;
  };
  put("\x1b[0m\x1b[?25h");
  if (g_return_row > 0) {  // until something is shown, the cursor stays where it is
    put("\x1b[");
    at = PutNumber(at, g_return_row);
    put(";");
    at = PutNumber(at, g_return_column);
    put("H");
  }
  WriteAll(sequence, static_cast<std::size_t>(at - sequence));
  tcsetattr(g_input, TCSANOW, &g_saved);
  errno = saved_errno;
}

void Wake() {
  const int saved_errno = errno;
  const char byte = 1;
  if (g_wake >= 0) static_cast<void>(write(g_wake, &byte, 1));
  errno = saved_errno;
}

bool InForeground() {
  return tcgetpgrp(g_input) == getpgrp();
}

void OnDeath(int signal_number) {
  GiveBack();
  running_child::KillAndWait();
  abandoned_tree::Remove();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when the handler returns: dies by the same signal
}

void OnCrash(int signal_number, siginfo_t* info, void* context) {
  GiveBack();
  running_child::Kill();
  const struct sigaction& previous = g_previous[static_cast<std::size_t>(signal_number)];
  sigaction(signal_number, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  ::signal(signal_number, SIG_DFL);
  // A fault comes back when the instruction runs again; a sent signal must be sent again.
  if (info == nullptr || info->si_code <= 0 || signal_number == SIGABRT) raise(signal_number);
}

bool Owner() {
  return g_held && getpid() == g_owner;
}

void OnStop(int) {
  if (!Owner()) {
    ::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    return;
  }
  HandBack();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // Stops here. SIGCONT, blocked until this handler returns, takes the terminal again.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Where the process group is orphaned (no job-control shell) the kernel drops the stop:
  // no SIGCONT is pending then, and the terminal is taken back at once.
  sigset_t pending;
  sigemptyset(&pending);
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 0) {
    if (InForeground()) tcsetattr(g_input, TCSANOW, &g_raw_modes);
    g_continued = 1;
    Wake();
  }
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigfillset(&again.sa_mask);
  again.sa_flags = SA_RESTART | SA_ONSTACK;
  sigaction(SIGTSTP, &again, nullptr);
}

void OnContinue(int) {
  if (!Owner()) return;
  // Also after a stop this handler did not see (SIGSTOP): the shell may have set its own
  // modes meanwhile. In the background the modes wait for the continue that brings it back.
  if (InForeground()) {
    tcsetattr(g_input, TCSANOW, &g_raw_modes);
  }
  g_continued = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

void OnTerminate() {
  GiveBack();
  running_child::Kill();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void OnExit() {
  GiveBack();
}

void Install(int signal_number, void (*handler)(int), void (*action)(int, siginfo_t*, void*)) {
  const auto index = static_cast<std::size_t>(signal_number);
  struct sigaction previous {};
  sigaction(signal_number, nullptr, &previous);
  // A signal the user asked to ignore (nohup) stays ignored.
  if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0 &&
      signal_number != SIGCONT && signal_number != SIGWINCH)
    return;
  struct sigaction ours {};
  sigfillset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART | SA_ONSTACK;
  if (action != nullptr) {
    ours.sa_sigaction = action;
    ours.sa_flags |= SA_SIGINFO;
  } else {
    ours.sa_handler = handler;
  }
  // Crash handlers let the next fault of the same kind reach the handler before them.
  sigdelset(&ours.sa_mask, signal_number);
  if (sigaction(signal_number, &ours, &g_previous[index]) == 0) g_installed[index] = true;
}

}  // namespace

bool Take(int input, int output, const termios& saved, const termios& raw, int wake) {
  g_input = input;
  g_output = output;
  g_wake = wake;
  g_saved = saved;
  g_raw_modes = raw;
  g_resized = 0;
  g_continued = 0;
  g_return_row = 0;
  g_return_column = 0;
  if (tcsetattr(input, TCSANOW, &raw) != 0) return false;
  g_owner = getpid();
  g_held = 1;
  for (int signal_number : kDeathSignals) Install(signal_number, OnDeath, nullptr);
  for (int signal_number : kCrashSignals) Install(signal_number, nullptr, OnCrash);
  Install(SIGTSTP, OnStop, nullptr);
  Install(SIGCONT, OnContinue, nullptr);
  Install(SIGWINCH, OnResize, nullptr);
  if (!g_once_hooks) {
    g_once_hooks = true;
    std::atexit(OnExit);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnExit);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  return true;
}

bool Held() {
  return g_held != 0;
}

void SetReturnCursor(int row, int column) {
  g_return_row = row;
  g_return_column = column;
}

void GiveBack() {
  // Blocked meanwhile, so that a signal cannot find the terminal half given back.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  if (Owner()) {
    HandBack();
    g_held = 0;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EndByHangUp() {
  // Blocked throughout, so that the hang-up signal itself, arriving meanwhile, cannot end
  // the program halfway through the removal; it is delivered at the unblock below.
  sigset_t all;
  sigfillset(&all);
  for (int crash : kCrashSignals) sigdelset(&all, crash);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  GiveBack();
  running_child::KillAndWait();
  abandoned_tree::Remove();
  ::signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  sigset_t hang_up;
  sigemptyset(&hang_up);
  sigaddset(&hang_up, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &hang_up, nullptr);
  std::_Exit(128 + SIGHUP);  // not reached: SIGHUP is delivered at the unblock
}

void Release() {
  for (std::size_t index = 0; index < g_installed.size(); ++index) {
    if (!g_installed[index]) continue;
    sigaction(static_cast<int>(index), &g_previous[index], nullptr);
    g_installed[index] = false;
  }
  std::set_terminate(g_previous_terminate);
  g_previous_terminate = nullptr;
  g_wake = -1;
}

bool TakeResized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

bool TakeContinued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

}  // namespace ruk::host::terminal::give_back

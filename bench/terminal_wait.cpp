// CPU used and wake-ups while the terminal waits 10 seconds for a key on a
// pseudo-terminal (targets: under 0.5% of one core, at most 25 wake-ups a second).
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "cells/cell_buffer.h"
#include "host/terminal/terminal.h"

namespace {

// User and system time of the whole process, all its threads together, so only the difference
// between two calls measures a stretch of work. Two seconds and 500,000 microseconds come out as
// 2.5.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  const double wait_seconds = argc > 1 ? std::stod(argv[1]) : 10.0;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("terminal_wait: cannot open a pseudo-terminal");
    return 1;
  }
  const std::string reply = "\x1b[1;1R";  // the emulator's answer to the cursor query
  // Queued before OpenOn runs: this process also plays the emulator, and nobody would be there to
  // answer while OpenOn is under way.
  if (write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) return 1;
  auto opened = ruk::host::terminal::Terminal::OpenOn(slave, slave);
  if (!opened) {
    std::fprintf(stderr, "terminal_wait: %s\n", opened.failure().words.c_str());
    return 1;
  }
  const auto terminal = std::move(opened).value();
  ruk::cells::CellBuffer cells;
  cells.Fill(ruk::cells::Cell{' ', ruk::cells::MakeAttribute(15, 1)});
  // Painted before the counters are first read, so the cost of the first paint stays out of the
  // waiting figures.
  terminal->Present(cells, ruk::host::CursorShape{22, 11, false});

  const auto start = std::chrono::steady_clock::now();
  const double cpu_before = CpuSeconds();
  const auto wakeups_before = terminal->Wakeups();
  ruk::host::KeyQueue keys(*terminal);
  // Nothing more is written to the master, so the deadline is what ends the wait. The cast turns
  // fractional seconds into whole nanoseconds: 0.5 becomes 500,000,000.
  keys.WaitForKeys(0, start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::duration<double>(wait_seconds)));
  const double cpu = CpuSeconds() - cpu_before;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto wakeups = terminal->Wakeups() - wakeups_before;
  // Comes after the last counter is read, so putting the terminal back is not charged to the wait.
  terminal->Restore();

  // Divided by the measured time, not the requested one: 5 ms over 10 s is 0.05%.
  const double cpu_percent = 100.0 * cpu / elapsed;
  const double wakeups_per_second = static_cast<double>(wakeups) / elapsed;
  std::printf(
      "waiting %.1f s for a key: cpu %.3f ms (%.4f%% of a core, target < 0.5%%), "
      "%llu wake-ups (%.2f a second, target <= 25)\n",
      elapsed, cpu * 1000.0, cpu_percent, static_cast<unsigned long long>(wakeups),
      wakeups_per_second);
  const bool met = cpu_percent < 0.5 && wakeups_per_second <= 25.0;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  close(slave);
  close(master);
  return met ? 0 : 1;
}

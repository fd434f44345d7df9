// ListZipFiles of 10,000 names (2,000 rows of names, so the screen scrolls about 2,000
// times) through the console and the real terminal on a pseudo-terminal, whose other end
// is drained by a thread that counts the bytes. Reports the wall time of the listing (up
// to its "Hit Any Key" wait, answered by a key typed beforehand) and the bytes the
// terminal was sent, for the 16-colour and the 24-bit palettes. Target: under 1 second.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cells/cell_buffer.h"
#include "dirsvc/zip_table.h"
#include "host/terminal/terminal.h"
#include "screen/console.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kNames = 10000;
constexpr int kRuns = 5;

// The user's terminal emulator: reads everything the program sends and counts it.
class Drain {
 public:
  explicit Drain(int master) : master_(master) {
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) {
          if (stop_) return;
          continue;
        }
        const ssize_t got = read(master_, buffer, sizeof buffer);
        if (got <= 0) return;
        bytes_ += static_cast<std::size_t>(got);
      }
    });
  }
  ~Drain() {
    stop_ = true;
    thread_.join();
  }
  // The count once nothing more has come for 100 ms.
  std::size_t Settled() const {
    std::size_t seen = bytes_;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (bytes_ == seen) return seen;
      seen = bytes_;
    }
  }

 private:
  int master_;
  std::atomic<std::size_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Figures {
  double ms = 0;
  std::size_t bytes = 0;
};

bool Run(const ruk::dirsvc::ZipTable& table, Figures& figures) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("list_zip_files: cannot open a pseudo-terminal");
    return false;
  }
  // The emulator's answer to the cursor query, then the key that ends the listing's wait.
  const std::string typed = "\x1b[1;1Rx";
  if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return false;
  bool ok = false;
  {
    Drain drain(master);
    auto opened = ruk::host::terminal::Terminal::OpenOn(slave, slave);
    if (!opened) {
      std::fprintf(stderr, "list_zip_files: %s\n", opened.failure().words.c_str());
    } else {
      const auto terminal = std::move(opened).value();
      ruk::cells::CellBuffer cells;
      const auto start_cursor = terminal->StartCursor();
      ruk::screen::Console console({cells, *terminal, *terminal, *terminal, nullptr},
                                   start_cursor.row, start_cursor.column);
      const std::size_t before = drain.Settled();  // the cursor query
      const auto start = SteadyClock::now();
      ruk::dirsvc::ListZipFiles(console, "C:\\ZIPS\\*.ZIP", table,
                                static_cast<std::int16_t>(kNames));
      figures.ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
      figures.bytes = drain.Settled() - before;
      terminal->Restore();
      ok = true;
    }
  }
  close(slave);
  close(master);
  return ok;
}

bool Report(const char* palette_name, const ruk::dirsvc::ZipTable& table) {
  std::vector<Figures> runs;
  for (int run = 0; run < kRuns; ++run) {
    Figures figures;
    if (!Run(table, figures)) return false;
    runs.push_back(figures);
  }
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.ms < b.ms; });
  const Figures& median = runs[runs.size() / 2];
  std::printf(
      "ListZipFiles of %d names to a pty (%s): median %.1f ms (target < 1000 ms), "
      "%zu bytes sent (%.1f KB)\n",
      kNames, palette_name, median.ms, median.bytes, static_cast<double>(median.bytes) / 1024.0);
  return median.ms < 1000.0;
}

}  // namespace

int main() {
  ruk::dirsvc::ZipTable table;
  for (int i = 1; i <= kNames; ++i) {
    std::string name = "A";
    name += std::to_string(i);
    name += ".ZIP";
    name.resize(12, ' ');
    table.rows.push_back(name);
  }
  unsetenv("COLORTERM");
  bool met = Report("16 colours", table);
  setenv("COLORTERM", "truecolor", 1);
  met = Report("24-bit colours", table) && met;
  std::printf("%s\n", met ? "target met" : "TARGET MISSED");
  return met ? 0 : 1;
}

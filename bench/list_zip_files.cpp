// ListZipFiles of 10,000 names: wall time, and what a diffing renderer would send for the
// pictures shown. No terminal renderer is linked here: the console draws into its cell buffer
// and a counting display stands in for the terminal, presenting at most 60 times a second
// (as the real one must) and counting the bytes of the cells that differ from the last
// picture (a cursor move per run of changed cells, an SGR per attribute change, each glyph's
// UTF-8 bytes), without any scrolling optimisation.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cells/cell_buffer.h"
#include "dirsvc/zip_table.h"
#include "host/display.h"
#include "screen/console.h"
#include "tests/support/fake_host.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class CountingDisplay : public ruk::host::Display {
 public:
  void Present(const ruk::cells::CellBuffer& cells, const ruk::host::CursorShape&) override {
    ++presents;
    int last_attribute = -1;
    for (int r = 1; r <= ruk::cells::kRows; ++r) {
      bool in_run = false;
      for (int c = 1; c <= ruk::cells::kColumns; ++c) {
        const auto& now = cells.Get(r, c);
        const auto& was = shown_.Get(r, c);
        if (now.character == was.character && now.attribute == was.attribute) {
          in_run = false;
          continue;
        }
        if (!in_run) bytes += 8;  // ESC [ row ; col H
        in_run = true;
        if (now.attribute != last_attribute) {
          bytes += 12;  // ESC [ 0 ; 3x ; 4x (; 5) m
          last_attribute = now.attribute;
        }
        bytes += now.character < 0x80 && now.character >= 0x20 ? 1 : 3;
      }
    }
    shown_ = cells;
    last_present_ = SteadyClock::now();
  }
  void MaybePresent(const ruk::cells::CellBuffer& cells,
                    const ruk::host::CursorShape& cursor) override {
    if (SteadyClock::now() - last_present_ >= std::chrono::microseconds(16667)) {
      Present(cells, cursor);
    }
  }
  void Bell() override { ++bytes; }

  long presents = 0;
  long bytes = 0;

 private:
  ruk::cells::CellBuffer shown_;
  SteadyClock::time_point last_present_ = SteadyClock::now();
};

}  // namespace

int main() {
  constexpr int kNames = 10000;
  constexpr int kRuns = 7;
  ruk::dirsvc::ZipTable table;
  for (int i = 1; i <= kNames; ++i) {
    std::string name = "A";
    name += std::to_string(i);
    name += ".ZIP";
    name.resize(12, ' ');
    table.rows.push_back(name);
  }
  std::vector<double> ms;
  long bytes = 0;
  long presents = 0;
  for (int run = 0; run < kRuns; ++run) {
    ruk::cells::CellBuffer cells;
    CountingDisplay display;
    ruk::testing::FakeClock clock;
    ruk::testing::ScriptedKeys keys(clock);
    keys.Script({"x"});
    ruk::screen::Console console(ruk::screen::Console::Parts{cells, display, keys, clock, nullptr});
    const auto start = SteadyClock::now();
    ruk::dirsvc::ListZipFiles(console, "C:\\ZIPS\\*.ZIP", table, kNames);
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    bytes = display.bytes;
    presents = display.presents;
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "ListZipFiles of %d names (%d rows of names, scrolling): median %.2f ms "
      "(target < 1000 ms)\n",
      kNames, kNames / 5, ms[ms.size() / 2]);
  std::printf("through the console and a counting display: %ld pictures, about %ld bytes\n",
              presents, bytes);
  return 0;
}

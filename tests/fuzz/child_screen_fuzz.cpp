// Fuzz target for the child-output adapter on the 80x25 console, as a child's output would
// reach it. The first bytes place the console's cursor, choose its colours and cut the rest
// into two parts. The first part is fed as it is, in two reads; the second is fed on a fresh
// terminal after switching to the alternate screen, with every byte that could switch back
// ("l" of a mode reset, "c" of a reset, "p" of a soft reset) turned to upper case. The
// cursor stays on the screen throughout, and Finish() gives back the buffer the alternate
// screen saved, cell for cell.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cells/cell_buffer.h"
#include "host/runner/child_screen.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_surface.h"

namespace {

using ruk::fuzz::Check;
using ruk::host::runner::ChildScreen;

void CheckCursor(const ruk::testing::SurfaceHost& host) {
  const int row = host.surface.CursorRow(), column = host.surface.CursorColumn();
  Check(row >= 1 && row <= ruk::cells::kRows && column >= 1 && column <= ruk::cells::kColumns,
        "the cursor stays within 1..25 x 1..80");
}

// Text that makes every cell tell where it is, so that a misplaced restore shows.
void FillWithPattern(ruk::cells::CellBuffer& cells) {
  for (int row = 1; row <= ruk::cells::kRows; ++row) {
    for (int column = 1; column <= ruk::cells::kColumns; ++column) {
      cells.Put(row, column,
                ruk::cells::Cell{static_cast<std::uint8_t>('0' + (row * 7 + column) % 75),
                                 static_cast<std::uint8_t>(row * 3 + column)});
    }
  }
}

std::string WithoutSwitchBack(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) {
    if (c == 'l' || c == 'c' || c == 'p') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  ruk::testing::SurfaceHost host;
  FillWithPattern(host.cells);
  host.surface.SetColor(data[0] % 32, data[0] / 32);
  host.surface.MoveTo(1 + data[1] % ruk::cells::kRows, 1 + data[2] % ruk::cells::kColumns);
  const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
  const std::size_t cut = data[3] * (rest.size() + 1) / 256;
  const std::string_view first = rest.substr(0, cut), second = rest.substr(cut);
  std::string answers;

  {
    ChildScreen screen(host.surface);
    screen.SetSender([&answers](std::string_view bytes) { answers += bytes; });
    const std::size_t read_cut = data[4] * (first.size() + 1) / 256;
    screen.Feed(first.substr(0, read_cut));
    CheckCursor(host);
    screen.Feed(first.substr(read_cut));
    CheckCursor(host);
    screen.Finish();
    CheckCursor(host);
  }

  const ruk::cells::CellBuffer before = host.cells;
  {
    ChildScreen screen(host.surface);
    screen.SetSender([&answers](std::string_view bytes) { answers += bytes; });
    screen.Feed("\x1b[?1049h");
    screen.Feed(WithoutSwitchBack(second));
    CheckCursor(host);
    screen.Finish();
    CheckCursor(host);
  }
  Check(host.cells == before, "Finish() gives back the buffer the alternate screen saved");
  return 0;
}

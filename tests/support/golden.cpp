/*
 * Turns a screen into text and either compares it with a stored file or, in update mode,
 * overwrites that file. Both modes use the same text, and files are read and written in binary, so
 * the comparison is byte for byte. Line differences are worked out only after that comparison
 * fails.
 */
#include "tests/support/golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "cells/cp437.h"
#include "cells/utf8.h"

namespace ruk::testing {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::string GoldenPath(const std::string& name) {
  return std::string(RUK_GOLDEN_DIR) + "/" + name + ".screen";
}

bool Updating() {
  const char* update = std::getenv("RUK_UPDATE_GOLDEN");
  return update != nullptr && std::string_view(update) == "1";
}

// The first lines where the two snapshots differ, numbered from 1.
std::string Differences(const std::string& expected, const std::string& got) {
  std::istringstream e(expected), g(got);
  std::ostringstream out;
  std::string e_line, g_line;
  int line = 0, shown = 0;
  for (;;) {
    const bool more_e = static_cast<bool>(std::getline(e, e_line));
    const bool more_g = static_cast<bool>(std::getline(g, g_line));
    if (!more_e && !more_g) break;
    ++line;
    if (!more_e) e_line = "<none>";
    if (!more_g) g_line = "<none>";
    // Past eight differences, lines are still counted but no longer reported.
    if (e_line == g_line || ++shown > 8) continue;
    out << "line " << line << "\n  expected: " << e_line << "\n  got:      " << g_line << "\n";
  }
  return out.str();
}

}  // namespace

std::string Snapshot(const cells::CellBuffer& cells) {
  std::string out;
  for (int row = 1; row <= cells::kRows; ++row) {
    out += '|';
    for (int column = 1; column <= cells::kColumns; ++column) {
      cells::AppendUtf8(out, cells::GlyphOf(cells.Get(row, column).character));
    }
    out += "|\n";
  }
  for (int row = 1; row <= cells::kRows; ++row) {
    std::string background, foreground;
    for (int column = 1; column <= cells::kColumns; ++column) {
      const std::uint8_t attribute = cells.Get(row, column).attribute;
      // 0x9F adds 9 to the background line and F to the foreground line; blink is the top bit of
      // that 9.
      background += kHex[attribute >> 4];
      foreground += kHex[attribute & 15];
    }
    out += background + "\n" + foreground + "\n";
  }
  return out;
}

::testing::AssertionResult MatchesGolden(const cells::CellBuffer& cells, const std::string& name) {
  const std::string got = Snapshot(cells);
  const std::string path = GoldenPath(name);
  if (Updating()) {
    std::ofstream(path, std::ios::binary) << got;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "no snapshot " << path << "; write it with RUK_UPDATE_GOLDEN=1 and review it";
  }
  std::ostringstream expected;
  expected << in.rdbuf();
  if (expected.str() == got) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from " << path << ":\n"
                                       << Differences(expected.str(), got);
}

}  // namespace ruk::testing

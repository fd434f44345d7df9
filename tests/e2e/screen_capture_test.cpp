/*
 * Checks ParseCapture through a table of small captures, each naming one cell and the character
 * and attribute expected there.
 */
#include "tests/e2e/screen_capture.h"

#include <gtest/gtest.h>

namespace ruk::e2e {
namespace {

using cells::MakeAttribute;

struct CellCase {
  const char* capture;
  int row;
  int column;
  std::uint8_t character;
  std::uint8_t attribute;
};

TEST(ScreenCapture, ReadsCharactersAndColoursBack) {
  // The cases cover split and combined escapes, bright, indexed and direct colours, reverse, blink
  // and cells the capture leaves out. In the indexed case, 12 is ANSI bright blue and so VGA 9. In
  // the reverse case, red on grey becomes grey on red.
  const CellCase cases[] = {
      {"\x1b[31m\x1b[44mAB", 1, 2, 'B', MakeAttribute(4, 1)},
      {"\x1b[5m\x1b[93m\x1b[41mC", 1, 1, 'C', MakeAttribute(30, 4)},
      {"x\n\x1b[94;40m\xe2\x96\x88", 2, 1, 0xDB, MakeAttribute(9, 0)},
      {"\x1b[1;37;46m\xc2\xbb", 1, 1, 0xAF, MakeAttribute(15, 3)},
      {"\x1b[38;5;12m\x1b[48;2;170;0;0m!", 1, 1, '!', MakeAttribute(9, 4)},
      {"\x1b[7;31;47mR", 1, 1, 'R', MakeAttribute(7, 4)},
      // Attributes carry over a line end, as tmux writes them.
      {"\x1b[32ma\nb\x1b[0mc", 2, 1, 'b', MakeAttribute(2, 0)},
      {"\x1b[32ma\nb\x1b[0mc", 2, 2, 'c', MakeAttribute(7, 0)},
      {"short", 1, 80, ' ', MakeAttribute(7, 0)},
      {"\xe2\x98\xba \xe2\x8c\x82", 1, 3, 0x7F, MakeAttribute(7, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture);
    const Screen screen = ParseCapture(c.capture);
    EXPECT_EQ(screen.cells.Get(c.row, c.column), (cells::Cell{c.character, c.attribute}));
  }
}

}  // namespace
}  // namespace ruk::e2e

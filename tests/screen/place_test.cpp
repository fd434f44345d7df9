/*
 * Checks the arithmetic on screen positions, which count rows and columns from 1 and run 80
 * columns to a row.
 */
#include "screen/place.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace ruk::screen {
namespace {

TEST(Place, MovesByRowsAndColumns) {
  constexpr Place status{22, 11};
  EXPECT_EQ(status.Right(17), (Place{22, 28}));
  EXPECT_EQ(status.Left(1), (Place{22, 10}));
  EXPECT_EQ(status.Left(9), (Place{22, 2}));
  EXPECT_EQ((Place{10, 4}).Down(5), (Place{15, 4}));
}

struct AdvanceCase {
  Place from;
  std::size_t cells;
  Place to;
};

// Cells further on in reading order run on from column 80 to column 1 of the next row.
TEST(Place, AdvancesAcrossTheEndsOfRows) {
  // From column 45, 35 cells reach column 80 and the 36th wraps to column 1; 115 is 35 + 80, the
  // end of the next row.
  const AdvanceCase cases[] = {
      {{9, 45}, 0, {9, 45}},    {{9, 45}, 35, {9, 80}},  {{9, 45}, 36, {10, 1}},
      {{9, 45}, 115, {10, 80}}, {{9, 45}, 116, {11, 1}}, {{1, 1}, 80 * 24, {25, 1}},
      {{5, 80}, 1, {6, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cells);
    EXPECT_EQ(c.from.Advanced(c.cells), c.to);
  }
}

TEST(Field, TheRoomAfterWhatIsUsed) {
  constexpr Field status{{22, 11}, 69};
  EXPECT_EQ(status.After(17), (Field{{22, 28}, 52}));
  EXPECT_EQ(status.After(0), status);
  // A field used up completely keeps a place, 11 + 69 = 80, with width 0.
  EXPECT_EQ(status.After(69), (Field{{22, 80}, 0}));
}

TEST(Rect, InnerWidthIsTheColumnsBetweenTheSideEdges) {
  EXPECT_EQ((Rect{1, 1, 3, 80}).InnerWidth(), 78);
  EXPECT_EQ((Rect{20, 52, 23, 78}).InnerWidth(), 25);
  // Side edges that touch leave 11 - 10 - 1 = 0 columns.
  EXPECT_EQ((Rect{5, 10, 6, 11}).InnerWidth(), 0);
}

}  // namespace
}  // namespace ruk::screen

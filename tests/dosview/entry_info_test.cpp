#include "host/dosview/entry_info.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ruk::host::dosview {
namespace {

// Year, month, day, hour, minute, seconds of a pair of DOS words.
std::vector<int> Fields(std::uint16_t time, std::uint16_t date) {
  return {1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
          time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

// Times no calendar of the host can represent are clamped by their direction, like the
// ones that only the date words cannot hold.
TEST(DosTimeDate, TimesBeyondTheHostsCalendarAreClampedTheRightWay) {
  const std::pair<std::time_t, std::vector<int>> cases[] = {
      {std::numeric_limits<std::time_t>::max(), {2107, 12, 31, 23, 59, 58}},
      {std::numeric_limits<std::time_t>::min(), {1980, 1, 1, 0, 0, 0}},
  };
  for (const auto& [when, expected] : cases) {
    std::uint16_t time = 0, date = 0;
    DosTimeDate(when, time, date);
    EXPECT_EQ(Fields(time, date), expected) << when;
  }
}

}  // namespace
}  // namespace ruk::host::dosview

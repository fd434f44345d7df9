#pragma once

#include <chrono>

namespace ruk::host {

using TimePoint = std::chrono::steady_clock::time_point;

// The monotonic clock the console measures ticks, pauses and tones with.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// 18.2 ticks a second, as the PC timer counted them.
inline constexpr double kTicksPerSecond = 18.2;

inline std::chrono::nanoseconds TicksToDuration(double ticks) {
  return std::chrono::nanoseconds(static_cast<long long>(ticks * 1e9 / kTicksPerSecond));
}

}  // namespace ruk::host

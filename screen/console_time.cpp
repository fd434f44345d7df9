#include <algorithm>
#include <cmath>
#include <cstdint>

#include "errors/errors.h"
#include "screen/console.h"

namespace ruk::screen {
namespace {

constexpr double kLongestTicks = 366.0 * 24 * 3600 * host::kTicksPerSecond;

}  // namespace

void Console::WaitForTone() {
  if (!tone_end_) return;
  if (clock_.Now() < *tone_end_) {
    PresentAsIs();
    keys_.WaitForKeys(SIZE_MAX, *tone_end_);
  }
  tone_end_.reset();
}

void Console::Beep() {
  WaitForTone();
  PresentAsIs();
  display_.Bell();
}

void Console::Tone(int frequency_hz, float duration_ticks) {
  (void)frequency_hz;  // a terminal has no tone generator; only the timing holds
  while (!(duration_ticks >= 0.0f)) {
    if (errors::Raise(errors::kIllegalFunctionCall, "sounding a tone") == errors::Resume::kContinue)
      return;
  }
  if (duration_ticks == 0.0f) {
    tone_end_.reset();
    return;
  }
  WaitForTone();
  // Longer tones than a year cannot be told from endless ones; the bound keeps the end
  // time representable.
  const double ticks = std::min(static_cast<double>(duration_ticks), kLongestTicks);
  tone_end_ = clock_.Now() + host::TicksToDuration(ticks);
}

void Console::Pause(std::int32_t seconds) {
  while (seconds < 0) {
    if (errors::Raise(errors::kIllegalFunctionCall, "pausing") == errors::Resume::kContinue) return;
  }
  const std::size_t queued = keys_.Queued();
  PresentAsIs();
  if (seconds == 0) {
    keys_.WaitForKeys(queued, std::nullopt);
    return;
  }
  const double ticks = std::round(static_cast<double>(seconds) * host::kTicksPerSecond);
  keys_.WaitForKeys(queued, clock_.Now() + host::TicksToDuration(ticks));
}

}  // namespace ruk::screen

#pragma once

#include <chrono>
#include <optional>

#include "errors/errors.h"
#include "host/batch/log_streams.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/key_queue.h"
#include "host/key_source.h"

// The console's host parts when no one is there: nothing is shown, no key comes, and time
// is the monotonic clock.
namespace ruk::host::batch {

class NoDisplay : public Display {
 public:
  void Present(const cells::CellBuffer&, const CursorShape&) override {}
  void MaybePresent(const cells::CellBuffer&, const CursorShape&) override {}
  void Bell() override {}
};

class NoKeys : public KeySource {
 public:
  int InputDescriptor() const override { return -1; }
  int RedrawDescriptor() const override { return -1; }
  void ReadAvailable(KeyQueue&) override {}
  // A wait with an end is over at once: no one is watching. A wait for a key without an
  // end would never end, so the run ends instead, in words.
  bool WaitForKeys(KeyQueue&, std::size_t, std::optional<TimePoint> deadline) override {
    if (deadline) return false;
    WriteError("ruk: a key was waited for with no one at the keyboard");
    throw errors::ProgramEnd{2};
  }
  void DiscardArrived() override {}
};

class SteadyClock : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace ruk::host::batch

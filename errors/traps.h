#pragma once

#include "errors/errors.h"

// Which error trap is armed, and whether one is running. Arming is done by the layers
// that own the moments of arming (start-up, the settings loader, the archive collection);
// program control's dispatcher reads this state to decide who takes a raised error.
namespace ruk::errors {

enum class Trap { kNone, kErrorTrap, kMissingSettingsTrap };

// The error state of a run: the armed trap, whether one is running, the dispatcher and the
// failure report. The newest living one is in force (the process keeps one beneath them
// all), so a test fixture makes its own and drops it, and nothing a test armed or
// installed reaches the next, however the test ended.
class ErrorState {
 public:
  ErrorState();
  ~ErrorState();
  ErrorState(const ErrorState&) = delete;
  ErrorState& operator=(const ErrorState&) = delete;

  struct Fields {
    Trap armed = Trap::kNone;
    bool running = false;
    Dispatcher dispatcher;  // empty: every error is reported
    Reporter reporter;      // empty: the default report
  };

 private:
  Fields fields_;
  Fields* previous_;
};

// The fields of the error state in force.
ErrorState::Fields& CurrentErrorState();

// Replaces the armed trap; nothing disarms it.
void Arm(Trap trap);
Trap ArmedTrap();

bool TrapRunning();
void SetTrapRunning(bool running);

// The trap that takes error `number` now: the armed one, when none is running and the number
// is at most 255; kNone when the failure report must end the program instead.
Trap TrapFor(int number);

}  // namespace ruk::errors

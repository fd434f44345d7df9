/*
 * Reads and changes the trap fields of whichever error state is in force, and chooses from them
 * who takes an error.
 */
#include "errors/traps.h"

namespace ruk::errors {

void Arm(Trap trap) {
  CurrentErrorState().armed = trap;
}

Trap ArmedTrap() {
  return CurrentErrorState().armed;
}

bool TrapRunning() {
  return CurrentErrorState().running;
}

void SetTrapRunning(bool running) {
  CurrentErrorState().running = running;
}

Trap TrapFor(int number) {
  const ErrorState::Fields& state = CurrentErrorState();
  // A second error raised inside a running trap is not given to that trap again.
  if (state.running || number > 255) return Trap::kNone;
  return state.armed;
}

}  // namespace ruk::errors

/*
 * Error states form a stack linked through previous_: constructing one puts its fields in force
 * and destroying it puts the earlier ones back, so they must be destroyed in reverse order of
 * construction.
 */
#include "errors/traps.h"

namespace ruk::errors {
namespace {

// A reference to the static pointer itself, so that assigning to the result switches states.
ErrorState::Fields*& InForce() {
  static ErrorState::Fields process_state;
  static ErrorState::Fields* in_force = &process_state;
  return in_force;
}

}  // namespace

ErrorState::ErrorState() : previous_(InForce()) {
  InForce() = &fields_;
}

ErrorState::~ErrorState() {
  InForce() = previous_;
}

ErrorState::Fields& CurrentErrorState() {
  return *InForce();
}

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
  if (state.running || number > 255) return Trap::kNone;
  return state.armed;
}

}  // namespace ruk::errors

#include "errors/traps.h"

namespace ruk::errors {
namespace {
Trap armed_trap = Trap::kNone;
bool trap_running = false;
}  // namespace

void Arm(Trap trap) {
  armed_trap = trap;
}
Trap ArmedTrap() {
  return armed_trap;
}
bool TrapRunning() {
  return trap_running;
}
void SetTrapRunning(bool running) {
  trap_running = running;
}

Trap TrapFor(int number) {
  if (trap_running || number > 255) return Trap::kNone;
  return armed_trap;
}

}  // namespace ruk::errors

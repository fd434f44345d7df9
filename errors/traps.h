#pragma once

#include "errors/error_state.h"

// Arming a trap, and which one takes a raised error. Arming is done by the layers
// that own the moments of arming (start-up, the settings loader, the archive collection);
// program control's dispatcher reads this state to decide who takes a raised error.
namespace ruk::errors {

// Replaces the armed trap; nothing disarms it.
void Arm(Trap trap);
Trap ArmedTrap();

bool TrapRunning();
void SetTrapRunning(bool running);

// The trap that takes error `number` now: the armed one, when none is running and the number
// is at most 255; kNone when the failure report must end the program instead.
Trap TrapFor(int number);

}  // namespace ruk::errors

#pragma once

#include "control/program_state.h"
#include "control/routines.h"
#include "screen/console.h"

namespace ruk::control {

// One run of the program: the console it draws on, the routines it calls, its state.
struct Program {
  screen::Console& console;
  Routines routines;
  ProgramState state;
};

}  // namespace ruk::control

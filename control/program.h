#pragma once

#include "control/program_state.h"
#include "control/routines.h"
#include "host/scan_service.h"
#include "screen/console.h"

namespace ruk::control {

// One run of the program: the console it draws on, the routines it calls, its state, and
// the scanning service its scan passes keep (none: SCAN loads its signatures each time).
struct Program {
  screen::Console& console;
  Routines routines;
  ProgramState state;
  host::ScanService* scan_service = nullptr;
};

}  // namespace ruk::control

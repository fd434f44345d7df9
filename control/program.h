#pragma once

#include "control/program_state.h"
#include "control/routines.h"
#include "host/scan_service.h"
#include "process/pass_watcher.h"
#include "screen/console.h"

namespace ruk::control {

// One run of the program: the console it draws on, the routines it calls, its state, the
// scanning service its scan passes keep (none: SCAN loads its signatures each time), and who
// follows the passes (a person at the screen, or an unattended run's log).
struct Program {
  screen::Console& console;
  Routines routines;
  ProgramState state;
  host::ScanService* scan_service = nullptr;
  process::PassWatcher* watcher = &process::OnScreen();
};

}  // namespace ruk::control

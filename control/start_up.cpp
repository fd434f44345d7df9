/*
 * Does the one-time set-up and hands over to CommandLoop, which does not return; the general trap
 * is armed before LoadSettings, which can already raise errors.
 */
#include "control/start_up.h"

#include "cells/colour.h"
#include "control/command_loop.h"
#include "errors/traps.h"

namespace ruk::control {

using cells::Colour;

void StartUp(Program& program) {
  program.state.marker_file = "RUK.PRO";
  program.console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  program.console.ClearScreen();
  errors::Arm(errors::Trap::kErrorTrap);
  program.routines.LoadSettings(program.state.settings, program.state.marker);
  program.state.work_directory_suffix = "\\URK-DIR";
  CommandLoop(program);
}

}  // namespace ruk::control

#pragma once

#include "control/program.h"
#include "errors/errors.h"

// The error traps and the dispatch of raised errors to them.
namespace ruk::control {

// The dispatch rule: with a trap armed, none running and the number at most 255, the
// armed trap runs (TrapRunning set meanwhile) and its answer is returned; otherwise the
// failure report ends the program.
errors::Resume Dispatch(Program& program, const errors::Failure& failure);

// The general trap: the error's text in a red box at rows 20-23, columns 52-78, with two
// warning tones, then a wait for one key. Restores nothing (colours stay bright white on red, the
// cursor behind the text), and clears TrapRunning: the caller goes on with its next step.
void ErrorTrap(screen::Console& console, int number);

// Installs Dispatch and the failure report for `program`, which must outlive the run.
void InstallTraps(Program& program);

}  // namespace ruk::control

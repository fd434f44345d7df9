/*
 * Connects raised errors to the traps. InstallTraps registers two callbacks; a raised error then
 * reaches Dispatch, which picks the trap by the error's number and answers whether the failed step
 * is skipped or repeated. The trap-running flag is set before either trap starts and cleared when
 * it ends, by ErrorTrap itself or, for the missing-settings trap, by Dispatch.
 */
#include "control/traps.h"

#include "cells/colour.h"
#include "control/failure_report.h"
#include "errors/traps.h"
#include "screen/frames.h"

namespace ruk::control {

using cells::Blinking;
using cells::Colour;

namespace {
// The error box at the bottom right, over whatever screen is showing; its heading and the
// error's text inside it.
constexpr screen::Rect kErrorBox{20, 52, 23, 78};
// The box leaves columns 53 to 77 free inside its frame; the heading's 22 characters run from
// column 54 to 75.
constexpr screen::Place kErrorHeading{21, 54};
constexpr screen::Place kErrorText{22, 53};
}  // namespace

errors::Resume Dispatch(Program& program, const errors::Failure& failure) {
  const errors::Trap trap = errors::TrapFor(failure.number);
  if (trap == errors::Trap::kNone) errors::ReportFailure(failure);
  errors::SetTrapRunning(true);
  if (trap == errors::Trap::kErrorTrap) {
    ErrorTrap(program.console, failure.number);
    return errors::Resume::kContinue;
  }
  program.routines.MissingSettingsTrap(program.console, program.state.settings,
                                       program.state.config_done);
  errors::SetTrapRunning(false);
  // The failed step is tried again, now that the trap has had its turn with the settings;
  // kContinue above moves past it instead.
  return errors::Resume::kRepeat;
}

void ErrorTrap(screen::Console& console, int number) {
  screen::DrawBox(console, kErrorBox, Colour::kLightRed, Colour::kRed);
  console.MoveTo(kErrorHeading);
  console.SetColor(Blinking(Colour::kBrightWhite), Colour::kRed);
  console.Tone(600, 3);
  console.Tone(200, 4);
  console.WriteLine("* * * * ERROR! * * * *");
  console.SetColor(Colour::kBrightWhite, Colour::kRed);
  console.MoveTo(kErrorText);
  console.Write("  ");
  console.Write(errors::TrapText(number));
  // The flag stays set until the key arrives, so an error raised while the box is up still counts
  // as one inside a running trap.
  console.WaitKey();
  errors::SetTrapRunning(false);
}

void InstallTraps(Program& program) {
  errors::SetDispatcher(
      [&program](const errors::Failure& failure) { return Dispatch(program, failure); });
  errors::SetReporter(
      [&program](const errors::Failure& failure) { FailureReport(program.console, failure); });
}

}  // namespace ruk::control

/*
 * Redraws the main screen and then fills in what varies on it: first the screen itself, then the
 * archive count, and last the blanked status field, ready for the caller's own message.
 */
#include "control/main_screen_refresh.h"

#include "cells/colour.h"
#include "screen/main_screen_fields.h"

namespace ruk::control {

using cells::Colour;

void BlankStatusField(screen::Console& console) {
  static const std::string kBlankStatus(static_cast<std::size_t>(screen::kStatusField.width), ' ');
  console.MoveTo(screen::kStatusField.start, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(kBlankStatus);
}

void RefreshMainScreen(Program& program, std::string& path) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  program.routines.DrawMainScreen(console, state.settings, path);
  // Appends the search pattern to `path`, so it runs after the drawing, which gets `path` as the
  // caller passed it.
  program.routines.CollectZipFiles(console, path, state.zip_table, state.zip_count, state.marker);
  console.MoveTo(screen::kCountField, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteNumber(state.zip_count);
  BlankStatusField(console);
}

}  // namespace ruk::control

/*
 * Runs the settings dialog as one pass of questions followed by a confirmation, and draws the
 * frame both pages stand in.
 */
#include "config/configuration_menu.h"

#include <string>

#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "screen/frames.h"
#include "screen/main_screen_fields.h"

namespace ruk::config {

using cells::Colour;

namespace {
constexpr screen::Place kHeading{6, 28};
constexpr screen::Place kRule{7, 2};
}  // namespace

void DrawDialogFrame(screen::Console& console) {
  screen::DrawTitleBar(console);
  screen::DrawBox(console, screen::kMainBox, Colour::kLightBlue, Colour::kBlue);
  console.MoveTo(kHeading, 0);
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine(" Configurations Menu ");
  console.MoveTo(kRule, 0);
  console.SetColor(Colour::kLightBlue, Colour::kBlue);
  // Fills columns 2 to 79, leaving the box's side edges at 1 and 80 whole.
  console.Write(std::string(78, '\xC4'));
}

void ConfigurationMenu(screen::Console& console, Settings& settings, ConfigDone& config_done) {
  // Reset first, so a refused confirmation reports not done; the answers given stay in the
  // settings.
  config_done = ConfigDone::kNotDone;
  AskQuestions(console, settings);
  if (ConfirmSettings(console, settings)) config_done = ConfigDone::kDone;
}

}  // namespace ruk::config

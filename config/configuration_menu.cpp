/*
 * Draws the frame the dialog's pages share and runs one round of the dialog, questions before
 * confirmation.
 */
#include "config/configuration_menu.h"

#include <string>

#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Colour;

void DrawDialogFrame(screen::Console& console) {
  screen::DrawTitleBar(console);
  screen::DrawBox(console, 5, 1, 23, 80, Colour::kLightBlue, Colour::kBlue);
  console.MoveTo(6, 28, 0);
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine(" Configurations Menu ");
  console.MoveTo(7, 2, 0);
  console.SetColor(Colour::kLightBlue, Colour::kBlue);
  console.Write(std::string(78, '\xC4'));
}

void ConfigurationMenu(screen::Console& console, Settings& settings, std::string& config_done) {
  // Reset first, so that "Done" from an earlier round can't outlive a refusal in this one. The
  // answers stay in settings even when refused.
  config_done = "Not Done";
  AskQuestions(console, settings);
  if (ConfirmSettings(console, settings)) config_done = "Done";
}

}  // namespace ruk::config

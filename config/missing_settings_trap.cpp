/*
 * Paints a full-screen notice that RUK.CFG is missing, waits for a key, then hands over to the
 * configuration menu and returns only once that menu reports that it is done.
 */
#include <string>

#include "cells/colour.h"
#include "config/configuration_menu.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Blinking;
using cells::Colour;

void MissingSettingsTrap(screen::Console& console, Settings& settings, ConfigDone& config_done) {
  console.SetColor(Colour::kLightRed, Colour::kBlack);
  console.ClearScreen();
  console.WriteLine("");
  console.WriteLine("    * * *  Unable to locate RUK.CFG configuration file  * * *");
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine("");
  console.WriteLine("             Please configure RUK before proceeding");
  console.SetColor(Blinking(Colour::kLightRed), Colour::kBlack);
  console.WriteLine("");
  console.WriteLine("");
  screen::HitAnyKeyPrompt(console, std::string(24, ' ') + "\xAF", "\xAE",
                          Blinking(Colour::kLightRed), Colour::kBrightWhite, Colour::kBlack,
                          screen::PromptEnd::kStayOnRow, screen::PromptCursor::kAsItWas);
  // The menu runs at least once whatever config_done holds on entry, so a kDone left from an
  // earlier call cannot skip it.
  do {
    ConfigurationMenu(console, settings, config_done);
  } while (config_done != ConfigDone::kDone);
}

}  // namespace ruk::config

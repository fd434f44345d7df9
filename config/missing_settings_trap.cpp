#include <string>

#include "config/configuration_menu.h"
#include "screen/frames.h"

namespace ruk::config {

void MissingSettingsTrap(screen::Console& console, Settings& settings, std::string& config_done) {
  console.SetColor(12, 0);
  console.ClearScreen();
  console.WriteLine("");
  console.WriteLine("    * * *  Unable to locate RUK.CFG configuration file  * * *");
  console.SetColor(15, 0);
  console.WriteLine("");
  console.WriteLine("             Please configure RUK before proceeding");
  console.SetColor(28, 0);
  console.WriteLine("");
  console.WriteLine("");
  screen::HitAnyKeyPrompt(console, std::string(24, ' ') + "\xAF", "\xAE", 28, 15, 0,
                          screen::PromptEnd::kStayOnRow, screen::PromptCursor::kAsItWas);
  do {
    ConfigurationMenu(console, settings, config_done);
  } while (config_done != "Done");
}

}  // namespace ruk::config

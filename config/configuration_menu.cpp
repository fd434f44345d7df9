#include "config/configuration_menu.h"

#include <string>

#include "config/configuration_pages.h"
#include "screen/frames.h"

namespace ruk::config {

void DrawDialogFrame(screen::Console& console) {
  screen::DrawTitleBar(console);
  screen::DrawBox(console, 5, 1, 23, 80, 9, 1);
  console.MoveTo(6, 28, 0);
  console.SetColor(15, 0);
  console.WriteLine(" Configurations Menu ");
  console.MoveTo(7, 2, 0);
  console.SetColor(9, 1);
  console.Write(std::string(78, '\xC4'));
}

void ConfigurationMenu(screen::Console& console, Settings& settings, std::string& config_done) {
  config_done = "Not Done";
  AskQuestions(console, settings);
  if (ConfirmSettings(console, settings)) config_done = "Done";
}

}  // namespace ruk::config

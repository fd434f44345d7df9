#pragma once

#include <string>

#include "config/settings.h"
#include "screen/console.h"

namespace ruk::config {

// The two-page dialog that edits the settings; sets `config_done` to "Done" or
// "Not Done". Answers take effect as they are given.
void ConfigurationMenu(screen::Console& console, Settings& settings, std::string& config_done);

// The missing-settings trap's own work: its screen, then the dialog until "Done". Program
// control runs it when the trap takes an error, then has the failed step repeated.
void MissingSettingsTrap(screen::Console& console, Settings& settings, std::string& config_done);

}  // namespace ruk::config

#pragma once

#include "config/settings.h"
#include "screen/console.h"

namespace ruk::config {

// How the dialog ended: done once the settings were confirmed (saved or not).
enum class ConfigDone : bool { kNotDone, kDone };

// The two-page dialog that edits the settings; sets `config_done`. Answers take effect as
// they are given.
void ConfigurationMenu(screen::Console& console, Settings& settings, ConfigDone& config_done);

// The missing-settings trap's own work: its screen, then the dialog until done. Program
// control runs it when the trap takes an error, then has the failed step repeated.
void MissingSettingsTrap(screen::Console& console, Settings& settings, ConfigDone& config_done);

}  // namespace ruk::config

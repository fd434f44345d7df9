#pragma once

#include <string>

#include "config/settings.h"
#include "screen/console.h"

namespace ruk::config {

// The marker file's name, created by LoadSettings and deleted at the end of the run.
inline constexpr const char* kMarkerFile = "RUK.PRO";
inline constexpr const char* kSettingsFile = "RUK.CFG";

// Arms the missing-settings trap, creates the empty marker file, reads the seven settings
// from RUK.CFG. Failed steps are repeated when the trap says so.
void LoadSettings(Settings& settings);
// Writes the settings as one line of seven quoted texts; the old file stays whole on any
// failure.
void SaveSettings(const Settings& settings);
// SaveSettings, telling whether the file was written: false when the save failed and the
// trap let the caller go on.
bool StoreSettings(const Settings& settings);

}  // namespace ruk::config

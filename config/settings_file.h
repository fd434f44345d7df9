#pragma once

#include <string>

#include "config/settings.h"
#include "host/file_ops.h"
#include "screen/console.h"

namespace ruk::config {

// The marker file's name, created by LoadSettings and deleted at the end of the run.
inline constexpr const char* kMarkerFile = "RUK.PRO";
inline constexpr const char* kSettingsFile = "RUK.CFG";

// Arms the missing-settings trap, creates the empty marker file (recording in `marker` which
// file it is; a file of that name RUK did not make is refused), reads the seven settings
// from RUK.CFG (a regular file of at most 64 KiB; anything else counts as unreadable).
// Failed steps are repeated when the trap says so; a repeated read starts from the file's
// beginning, so a file saved by the trap's dialog is loaded afresh. A marker file that still
// cannot be created after the trap ends the program with the failure report, since the
// dialog cannot mend its cause.
void LoadSettings(Settings& settings, host::fileops::MarkerFile& marker);
// Writes the settings as one line of seven quoted texts; the old file stays whole on any
// failure.
void SaveSettings(const Settings& settings);
// SaveSettings, telling whether the file was written: false when the save failed and the
// trap let the caller go on.
bool StoreSettings(const Settings& settings);

}  // namespace ruk::config

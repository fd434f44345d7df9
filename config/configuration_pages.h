#pragma once

#include "config/settings.h"
#include "screen/console.h"

// The two pages of the configuration dialog.
namespace ruk::config {

// The title bar, the dialog's box, its heading and the rule under it: shared by both pages.
void DrawDialogFrame(screen::Console& console);
// Asks the questions one by one, storing each answer as soon as it is given; ends with a
// one-second pause that a key cuts short (the key stays queued).
void AskQuestions(screen::Console& console, Settings& settings);
// Shows the settings, asks for confirmation and whether to save. True when confirmed.
bool ConfirmSettings(screen::Console& console, const Settings& settings);

}  // namespace ruk::config

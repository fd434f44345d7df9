#pragma once

#include <string>

#include "config/settings.h"
#include "screen/console.h"

namespace ruk::mainscreen {

// The main screen's fixed parts; leaves bright white on blue and the cursor hidden at row 22,
// column 11.
void DrawMainScreen(screen::Console& console, const config::Settings& settings, std::string path);

}  // namespace ruk::mainscreen

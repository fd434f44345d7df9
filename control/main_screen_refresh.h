#pragma once

#include <string>

#include "control/program.h"

// The main screen drawn afresh, for the command loop and for the passes after key 1 alike.
namespace ruk::control {

// The main screen for `path`, the archives collected into the table (the pattern appended
// to `path`), the count at row 10, column 55, and the status field blanked.
void RefreshMainScreen(Program& program, std::string& path);

// Blanks the status field (row 22, columns 11-79) in light red on blue, with the cursor hidden and
// a line end after it.
void BlankStatusField(screen::Console& console);

}  // namespace ruk::control

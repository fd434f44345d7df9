#pragma once

#include <string>

#include "control/program.h"

namespace ruk::control {

// Turns of the menu until key 1 or 5 leads to the closing summary, which ends the program
// (as does a directory without archives). Each turn fetches the current directory afresh,
// so a directory the shell of key 4 ended in takes effect on the next turn.
[[noreturn]] void CommandLoop(Program& program);

// The main screen for `path`, the archives collected into the table (the pattern appended
// to `path`), the count at row 10, column 55, and the status field blanked.
void RefreshMainScreen(Program& program, std::string& path);

// Blanks the status field (row 22, columns 11-79) in light red on blue, with the cursor hidden and
// a line end after it.
void BlankStatusField(screen::Console& console);

// Waits for one of the menu keys "1" to "5"; every other key is taken and ignored.
std::string WaitForMenuKey(screen::Console& console);

// Key 4: the command-interpreter banner, then the user's shell until EXIT.
void CommandInterpreter(Program& program);

}  // namespace ruk::control

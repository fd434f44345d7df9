#pragma once

#include <string>

#include "control/program.h"

namespace ruk::control {

// Turns of the menu until key 1 or 5 leads to the closing summary, which ends the program
// (as does a directory without archives). Each turn fetches the current directory afresh,
// so a directory the shell of key 4 ended in takes effect on the next turn.
[[noreturn]] void CommandLoop(Program& program);

// Waits for one of the menu keys "1" to "5"; every other key is taken and ignored.
std::string WaitForMenuKey(screen::Console& console);

// Key 4: the command-interpreter banner, then the user's shell until EXIT.
void CommandInterpreter(Program& program);

}  // namespace ruk::control

#pragma once

#include "control/program.h"

namespace ruk::control {

// The program's start: the marker name, a cleared screen in bright white on black, the general trap
// armed, the settings loaded (which arms the missing-settings trap), the work-directory
// suffix, then the command loop. Ends by throwing errors::ProgramEnd.
[[noreturn]] void StartUp(Program& program);

}  // namespace ruk::control

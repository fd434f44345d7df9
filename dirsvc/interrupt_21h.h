#pragma once

#include <cstdint>
#include <string>

#include "dirsvc/machine.h"

// Inside the interrupt layer: the handler of interrupt 21h, over the machine's memory.
namespace ruk::dirsvc {

// Answers the function in AH; sets or clears the carry flag.
void Interrupt21h(RegisterSet& registers);

}  // namespace ruk::dirsvc

#pragma once

#include <cstdint>

#include "dirsvc/machine.h"

// Software interrupts as the directory services issue them. Interrupt 21h is answered by
// this layer: functions 19h (current drive), 47h (current directory), 2Fh and 1Ah (get and
// set the disk transfer address), 4Eh and 4Fh (find first and next). Any other function
// of 21h sets the carry flag with AX = 1; other interrupts change nothing.
//
// Memory is named by segment:offset as on the machine the system was written for
// (dirsvc/machine.h).
namespace ruk::dirsvc {

// Loads the registers from `in` (flags masked with 0FD5h), performs interrupt `number`,
// stores every register and the returned flags into `out` (which may be `in`). A number
// above 255 is answered by setting it to -1, with no call.
void InterruptCall(std::int16_t& number, const RegisterSet& in, RegisterSet& out);
void InterruptCall(std::int16_t& number, const ShortRegisterSet& in, ShortRegisterSet& out);

}  // namespace ruk::dirsvc

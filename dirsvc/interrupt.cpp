#include "dirsvc/interrupt.h"

#include "dirsvc/interrupt_21h.h"

namespace ruk::dirsvc {
namespace {

// Loads the registers, runs the interrupt, returns the registers as it left them.
bool Perform(std::int16_t& number, RegisterSet& registers) {
  if (static_cast<std::uint16_t>(number) > 255) {
    number = -1;
    return false;
  }
  registers.flags &= 0x0FD5;
  if (number == 0x21) Interrupt21h(registers);
  return true;
}

}  // namespace

void InterruptCall(std::int16_t& number, const RegisterSet& in, RegisterSet& out) {
  RegisterSet& r = MachineRegisters();
  const std::uint16_t ds = in.ds == kKeepSegment ? r.ds : in.ds;
  const std::uint16_t es = in.es == kKeepSegment ? r.es : in.es;
  r = in;
  r.ds = ds;
  r.es = es;
  if (!Perform(number, r)) return;
  out = r;
}

// The short form is the long one with both segment registers left as they are.
void InterruptCall(std::int16_t& number, const ShortRegisterSet& in, ShortRegisterSet& out) {
  RegisterSet long_in;
  static_cast<ShortRegisterSet&>(long_in) = in;
  long_in.ds = kKeepSegment;
  long_in.es = kKeepSegment;
  RegisterSet long_out;
  static_cast<ShortRegisterSet&>(long_out) = out;  // kept when no call is made
  InterruptCall(number, long_in, long_out);
  out = static_cast<const ShortRegisterSet&>(long_out);
}

}  // namespace ruk::dirsvc

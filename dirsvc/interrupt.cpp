#include "dirsvc/interrupt.h"

#include <array>
#include <stdexcept>

#include "dirsvc/interrupt_21h.h"

namespace ruk::dirsvc {
namespace {

constexpr std::size_t kSlots = 16;  // slot 0 stays free: the default transfer area

struct Machine {
  std::array<std::string*, kSlots> memory{};
  std::string default_transfer_area = std::string(128, '\0');
  RegisterSet registers;  // DS and ES keep their values between calls
  std::uint16_t dta_segment = 0;
  std::uint16_t dta_offset = 0;
};

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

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

std::string* Memory(std::uint16_t segment) {
  if (segment >= kSlots) return nullptr;
  Machine& machine = TheMachine();
  if (segment == 0) return &machine.default_transfer_area;
  return machine.memory[segment];
}

TransferAddress CurrentTransferAddress() {
  return {TheMachine().dta_segment, TheMachine().dta_offset};
}

void SetTransferAddress(TransferAddress address) {
  TheMachine().dta_segment = address.segment;
  TheMachine().dta_offset = address.offset;
}

void InterruptCall(std::int16_t& number, const RegisterSet& in, RegisterSet& out) {
  RegisterSet& r = TheMachine().registers;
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

RegisteredBuffer::RegisteredBuffer(std::string& buffer) : segment_(0) {
  auto& memory = TheMachine().memory;
  for (std::size_t i = 1; i < kSlots; ++i) {
    if (memory[i] == nullptr) {
      memory[i] = &buffer;
      segment_ = static_cast<std::uint16_t>(i);
      return;
    }
  }
  throw std::length_error("too many buffers registered for one call");
}

RegisteredBuffer::~RegisteredBuffer() {
  TheMachine().memory[segment_] = nullptr;
  // A transfer address left pointing at this buffer must not outlive it.
  if (TheMachine().dta_segment == segment_) SetTransferAddress({0, 0});
}

}  // namespace ruk::dirsvc

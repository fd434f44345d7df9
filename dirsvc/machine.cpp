#include "dirsvc/machine.h"

#include <array>
#include <stdexcept>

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

RegisterSet& MachineRegisters() {
  return TheMachine().registers;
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

#pragma once

#include <cstdint>
#include <string>

// Inside the interrupt layer: the machine's registers, its memory and the handler of
// interrupt 21h.
namespace ruk::dirsvc {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

struct TransferAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The buffer a segment names; none for a segment without one.
std::string* Memory(std::uint16_t segment);
TransferAddress CurrentTransferAddress();
void SetTransferAddress(TransferAddress address);

// Answers the function in AH; sets or clears the carry flag.
void Interrupt21h(Registers& registers);

}  // namespace ruk::dirsvc

#pragma once

#include <cstdint>
#include <string>

#include "dirsvc/interrupt.h"

// Inside the interrupt layer: the machine's memory and the handler of interrupt 21h.
namespace ruk::dirsvc {

struct TransferAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The buffer a segment names; none for a segment without one.
std::string* Memory(std::uint16_t segment);
TransferAddress CurrentTransferAddress();
void SetTransferAddress(TransferAddress address);

// Answers the function in AH; sets or clears the carry flag.
void Interrupt21h(RegisterSet& registers);

}  // namespace ruk::dirsvc

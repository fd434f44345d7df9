#pragma once

#include <cstdint>
#include <string>

// The machine the directory services' calls run on: its registers, as a call's record holds
// them, and its memory, named by segment:offset. The segment is the slot of a buffer
// registered for the call (RegisteredBuffer), the offset a position in it; segment 0 is the
// process's own default transfer area. The disk transfer address is such a pair too and stays
// in force between calls.
namespace ruk::dirsvc {

// The short form: no segment registers (DS and ES stay as they are).
struct ShortRegisterSet {
  std::uint16_t ax = 0;
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  std::uint16_t bp = 0;
  std::uint16_t si = 0;
  std::uint16_t di = 0;
  std::uint16_t flags = 0;  // bit 0: carry, set when the call failed
};

// The ten registers of a call, in the order of the record: the short form's eight, then the
// two segment registers. The machine keeps its registers in this form too.
struct RegisterSet : ShortRegisterSet {
  std::uint16_t ds = 0;  // 0xFFFF (-1): leave DS as it is
  std::uint16_t es = 0;  // 0xFFFF (-1): leave ES as it is
};

inline constexpr std::uint16_t kCarryFlag = 0x0001;
inline constexpr std::uint16_t kKeepSegment = 0xFFFF;

// A buffer that calls may name while this object lives; the layer may grow it (the current
// directory is as long as it needs to be). At most 15 are registered at once.
class RegisteredBuffer {
 public:
  explicit RegisteredBuffer(std::string& buffer);
  ~RegisteredBuffer();
  RegisteredBuffer(const RegisteredBuffer&) = delete;
  RegisteredBuffer& operator=(const RegisteredBuffer&) = delete;
  std::uint16_t Segment() const { return segment_; }

 private:
  std::uint16_t segment_;
};

struct TransferAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The buffer a segment names; none for a segment without one.
std::string* Memory(std::uint16_t segment);
TransferAddress CurrentTransferAddress();
void SetTransferAddress(TransferAddress address);
// The machine's own registers: DS and ES keep their values between calls.
RegisterSet& MachineRegisters();

}  // namespace ruk::dirsvc

#pragma once

#include <cstdint>
#include <string>

// Software interrupts as the directory services issue them. Interrupt 21h is answered by
// this layer: functions 19h (current drive), 47h (current directory), 2Fh and 1Ah (get and
// set the disk transfer address), 4Eh and 4Fh (find first and next). Any other function
// of 21h sets the carry flag with AX = 1; other interrupts change nothing.
//
// Memory is named by segment:offset as on the machine the system was written for: the
// segment is the slot of a buffer registered for the call (RegisteredBuffer), the offset a
// position in it. Segment 0 is the process's own default transfer area. The disk transfer
// address is such a pair too and stays in force between calls.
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

// Loads the registers from `in` (flags masked with 0FD5h), performs interrupt `number`,
// stores every register and the returned flags into `out` (which may be `in`). A number
// above 255 is answered by setting it to -1, with no call.
void InterruptCall(std::int16_t& number, const RegisterSet& in, RegisterSet& out);
void InterruptCall(std::int16_t& number, const ShortRegisterSet& in, ShortRegisterSet& out);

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

}  // namespace ruk::dirsvc

/*
 * Asks interrupt 21h for the current drive and directory, passing registers in and reading the
 * answer from registers and a registered buffer.
 */
#include "dirsvc/dos_services.h"

#include "base/ascii.h"
#include "dirsvc/interrupt.h"

namespace ruk::dirsvc {

std::string CurrentDrive() {
  ShortRegisterSet registers;
  registers.ax = 0x1900;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  // The low byte counts drives from 0, so 2 gives "C:".
  return std::string(1, static_cast<char>('A' + (registers.ax & 0xFF))) + ":";
}

std::string CurrentDirectory(std::string_view drive_text) {
  const std::string drive =
      base::AsciiUpper(drive_text.empty() ? CurrentDrive() : std::string(drive_text));
  RegisterSet registers;
  // Here drives count from 1: 'C' is 67, less 64 gives 3.
  registers.dx = static_cast<std::uint16_t>(static_cast<unsigned char>(drive[0]) - 64);
  registers.ax = 0x4700;
  std::string buffer(64, ' ');
  const RegisteredBuffer memory(buffer);
  registers.ds = memory.Segment();
  registers.si = 0;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  // Cuts at the NUL the interrupt wrote after the path; a root leaves "", which becomes "C:\"
  // below.
  buffer = buffer.substr(0, buffer.find('\0'));
  if (registers.flags & kCarryFlag) return "";
  return std::string(1, drive[0]) + ":\\" + buffer;
}

}  // namespace ruk::dirsvc

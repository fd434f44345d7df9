/*
 * Wraps the find first and find next calls of interrupt 21h and unpacks the entry they leave. Both
 * searches save the transfer address in force, point it at the caller's buffer, make the call,
 * take the status from the carry flag and put the old address back. One register set runs through
 * all these calls, so each step can overwrite values of the one before.
 */
#include <cstdint>

#include "dirsvc/dos_services.h"
#include "dirsvc/interrupt.h"
#include "host/dosview/entry_info.h"

namespace ruk::dirsvc {
namespace {

constexpr std::uint16_t kAllEntries = host::dosview::kReadOnly | host::dosview::kHidden |
                                      host::dosview::kSystem | host::dosview::kVolumeLabel |
                                      host::dosview::kDirectory | host::dosview::kArchive;

struct Address {
  std::uint16_t segment;
  std::uint16_t offset;
};

Address GetTransferAddress(RegisterSet& registers) {
  registers.ax = 0x2F00;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  return {registers.es, registers.bx};
}

// Overwrites DS and DX, so FindFirst loads the address of its text after this call, not before.
void SetTransferAddress(RegisterSet& registers, Address address) {
  registers.ax = 0x1A00;
  registers.ds = address.segment;
  registers.dx = address.offset;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
}

}  // namespace

void FindFirst(std::string_view path, SearchBuffer& buffer, SearchStatus& status) {
  std::string search_text = std::string(path) + '\0';
  RegisterSet registers;
  const Address previous = GetTransferAddress(registers);
  // The handler refuses a transfer area under 43 bytes, so the size is set before the call.
  buffer.assign(kSearchBufferSize, ' ');
  const RegisteredBuffer area(buffer);
  SetTransferAddress(registers, {area.Segment(), 0});

  const RegisteredBuffer text(search_text);
  registers.ax = 0x4E00;
  registers.cx = kAllEntries;
  registers.ds = text.Segment();
  registers.dx = 0;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  // Must be read before the address is restored: that call clears the carry flag.
  status = static_cast<SearchStatus>(registers.flags & kCarryFlag);

  SetTransferAddress(registers, previous);
}

void FindNext(SearchBuffer& buffer, SearchStatus& status) {
  if (buffer.size() != kSearchBufferSize) {
    status = 2;
    return;
  }
  RegisterSet registers;
  const Address previous = GetTransferAddress(registers);
  const RegisteredBuffer area(buffer);
  SetTransferAddress(registers, {area.Segment(), 0});

  registers.ax = 0x4F00;
  registers.cx = kAllEntries;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  status = static_cast<SearchStatus>(registers.flags & kCarryFlag);

  SetTransferAddress(registers, previous);
}

void DecodeEntry(const SearchBuffer& buffer, DirEntry& entry) {
  auto byte = [&](std::size_t i) -> std::uint32_t {
    return i < buffer.size() ? static_cast<unsigned char>(buffer[i]) : 0u;
  };
  entry.Attribute = static_cast<std::int16_t>(byte(21));
  // Hours take 5 bits, minutes 6, two-second units 5: 0x6B2F gives 13, 25 and 15, the time
  // 13:25:30.
  const std::uint32_t time = byte(22) | byte(23) << 8;
  entry.TwoSecondUnits = static_cast<std::int16_t>(time & 0x1F);
  entry.Minute = static_cast<std::int16_t>((time >> 5) & 0x3F);
  entry.Hour = static_cast<std::int16_t>(time >> 11);
  const std::uint32_t date = byte(24) | byte(25) << 8;
  entry.Day = static_cast<std::int16_t>(date & 0x1F);
  entry.Month = static_cast<std::int16_t>((date >> 5) & 0x0F);
  // Years count from 1980: 0x1F18 gives 15 + 1980 = 1995, with month 8 and day 24.
  entry.Year = static_cast<std::int16_t>((date >> 9) + 1980);
  entry.Size =
      static_cast<std::int32_t>(byte(26) | byte(27) << 8 | byte(28) << 16 | byte(29) << 24);
  std::string name = buffer.size() > 30 ? buffer.substr(30) : std::string();
  name = name.substr(0, name.find('\0'));
  // Pads "A.ZIP" with seven blanks; a longer name is cut to 12.
  name.resize(12, ' ');
  entry.Name = name;
}

std::string RemoveChars(std::string_view text, std::string_view set) {
  std::string kept(text);
  std::size_t count = 0;
  for (char c : text) {
    // `kept` is a copy, so writing in it never disturbs `text`; "A-B" without "-" becomes "AB".
    if (set.find(c) == std::string_view::npos) kept[count++] = c;
  }
  kept.resize(count);
  return kept;
}

}  // namespace ruk::dirsvc

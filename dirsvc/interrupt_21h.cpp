/*
 * Answers the DOS functions of interrupt 21h from the host's directories. The high byte of AX
 * selects the function; results go back in registers or in memory named by segment and offset, and
 * the carry flag tells failure from success. A search keeps its position in the caller's transfer
 * area rather than here: the first match stores a cursor there, and each further match loads it,
 * advances and stores it again. The transfer address must therefore point at the same search's
 * bytes when it is continued.
 */
#include "dirsvc/interrupt_21h.h"

#include <string_view>

#include "dirsvc/dos_services.h"
#include "host/dos_view.h"
#include "host/dosview/search.h"

namespace ruk::dirsvc {
namespace {

// The error codes the DOS functions return in AX, not the program's error numbers.
constexpr std::uint16_t kDosInvalidFunction = 1;
constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosInvalidDrive = 15;
constexpr std::uint16_t kDosNoMoreFiles = 18;
constexpr std::uint8_t kDriveC = 3;  // 1 for A

// Clears a carry flag the caller may have passed in, which would otherwise read as a failure.
void Succeed(RegisterSet& r) {
  r.flags = static_cast<std::uint16_t>(r.flags & ~kCarryFlag);
}
void Fail(RegisterSet& r, std::uint16_t code) {
  r.ax = code;
  r.flags |= kCarryFlag;
}

// Goes through an unsigned type so that a byte of 0x80 or more isn't sign-extended; GetWord would
// otherwise set all the higher bits too.
std::uint8_t Byte(const std::string& s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// Lowest byte first, whatever the host's own byte order: 0x1234 in 2 bytes is stored as 34 12.
// GetWord reads it back the same way.
void PutWord(std::string& s, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

std::uint32_t GetWord(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<std::uint32_t>(Byte(s, at + static_cast<std::size_t>(i))) << (8 * i);
  }
  return value;
}

// The 43 bytes at the transfer address, when it names that much memory.
std::string* TransferArea(std::size_t& offset) {
  const TransferAddress address = CurrentTransferAddress();
  std::string* memory = Memory(address.segment);
  offset = address.offset;
  // All 43 bytes must fit: with a memory of 43 bytes, offset 0 is accepted, while offset 1 needs
  // 44 and gives null. The callers turn null into a DOS error before touching the area.
  if (memory == nullptr || offset + kSearchBufferSize > memory->size()) return nullptr;
  return memory;
}

// Bytes 0-10 carry the search: attribute mask, snapshot slot, generation, cursor.
void StoreCursor(std::string& area, std::size_t at, const host::dosview::SearchCursor& cursor) {
  // The fields take 1 + 2 + 4 + 4 = 11 bytes; the rest of the 21 reserved for the search state is
  // zeroed. LoadCursor must use the same offsets and widths.
  area[at] = static_cast<char>(cursor.attribute_mask);
  PutWord(area, at + 1, cursor.slot, 2);
  PutWord(area, at + 3, cursor.generation, 4);
  PutWord(area, at + 7, cursor.position, 4);
  for (std::size_t i = 11; i < 21; ++i) area[at + i] = '\0';
}

host::dosview::SearchCursor LoadCursor(const std::string& area, std::size_t at) {
  host::dosview::SearchCursor cursor;
  cursor.attribute_mask = Byte(area, at);
  cursor.slot = static_cast<std::uint16_t>(GetWord(area, at + 1, 2));
  cursor.generation = GetWord(area, at + 3, 4);
  cursor.position = GetWord(area, at + 7, 4);
  return cursor;
}

void StoreFound(std::string& area, std::size_t at, const host::dosview::Found& found) {
  area[at + 21] = static_cast<char>(found.info.attribute);
  PutWord(area, at + 22, found.info.time, 2);
  PutWord(area, at + 24, found.info.date, 2);
  PutWord(area, at + 26, found.info.size, 4);
  for (std::size_t i = 0; i < 13; ++i) {
    // Takes at most 12 characters, so the 13th byte is always NUL. A shorter name is padded:
    // "A.ZIP" is followed by 8 NULs, which leaves nothing of a longer name found before.
    area[at + 30 + i] = i < found.dos_name.size() && i < 12 ? found.dos_name[i] : '\0';
  }
}

void CurrentDirectoryOf(RegisterSet& r) {
  const std::uint8_t drive = static_cast<std::uint8_t>(r.dx & 0xFF);
  // 0 stands for the current drive, which is C here as well; any other number but 3 is refused.
  if (drive != 0 && drive != kDriveC) return Fail(r, kDosInvalidDrive);
  std::string* memory = Memory(r.ds);
  if (memory == nullptr) return Fail(r, kDosInvalidFunction);
  const auto host_directory = host::dosview::CurrentHostDirectory();
  const auto dos_directory =
      host_directory ? host::dosview::ToDosPath(*host_directory) : std::nullopt;
  if (!dos_directory) return Fail(r, kDosPathNotFound);
  // "C:\home\ann" gives "home\ann"; the buffer grows to whatever the path needs.
  const std::string text = dos_directory->substr(3);
  const std::size_t at = r.si;
  // Room for the text and its NUL: "home\ann" at offset 0 needs 9 bytes. Growing may move the
  // string's storage, so it is reached through the string and not through a kept character
  // pointer.
  if (memory->size() < at + text.size() + 1) memory->resize(at + text.size() + 1, ' ');
  memory->replace(at, text.size(), text);
  (*memory)[at + text.size()] = '\0';
  r.ax = 0x0100;
  Succeed(r);
}

void FindFirstMatch(RegisterSet& r) {
  const std::string* text = Memory(r.ds);
  std::size_t at = 0;
  std::string* area = TransferArea(at);
  // DX may equal the size, which leaves an empty path; beyond it, remove_prefix would have
  // undefined behaviour.
  if (text == nullptr || r.dx > text->size() || area == nullptr) return Fail(r, kDosPathNotFound);
  std::string_view path(*text);
  path.remove_prefix(r.dx);
  // The path ends at its NUL, or at the end of the memory when there is none.
  path = path.substr(0, path.find('\0'));
  host::dosview::SearchCursor cursor;
  host::dosview::Found found;
  if (!host::dosview::StartSearch(path, static_cast<std::uint8_t>(r.cx & 0xFF), cursor, found)) {
    // Returns before anything is stored, so a search without a match leaves the transfer area as
    // it was.
    return Fail(r, kDosNoMoreFiles);
  }
  StoreCursor(*area, at, cursor);
  StoreFound(*area, at, found);
  r.ax = 0;
  Succeed(r);
}

void FindNextMatch(RegisterSet& r) {
  std::size_t at = 0;
  std::string* area = TransferArea(at);
  if (area == nullptr) return Fail(r, kDosNoMoreFiles);
  host::dosview::SearchCursor cursor = LoadCursor(*area, at);
  host::dosview::Found found;
  if (!host::dosview::ContinueSearch(cursor, found)) return Fail(r, kDosNoMoreFiles);
  // Stores the cursor as ContinueSearch left it, so that the next call goes on from there.
  StoreCursor(*area, at, cursor);
  StoreFound(*area, at, found);
  r.ax = 0;
  Succeed(r);
}

}  // namespace

void Interrupt21h(RegisterSet& r) {
  switch (r.ax >> 8) {
    case 0x19:
      // Replaces the low byte and keeps the high one: AX 0x1900 comes back as 0x1902, which
      // CurrentDrive turns into "C:".
      r.ax = static_cast<std::uint16_t>((r.ax & 0xFF00) | (kDriveC - 1));
      return Succeed(r);
    case 0x47:
      return CurrentDirectoryOf(r);
    case 0x2F: {
      const TransferAddress address = CurrentTransferAddress();
      r.es = address.segment;
      r.bx = address.offset;
      return Succeed(r);
    }
    case 0x1A:
      SetTransferAddress({r.ds, r.dx});
      return Succeed(r);
    case 0x4E:
      return FindFirstMatch(r);
    case 0x4F:
      return FindNextMatch(r);
    default:
      return Fail(r, kDosInvalidFunction);
  }
}

}  // namespace ruk::dirsvc

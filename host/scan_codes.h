#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The PC keyboard's scan codes: what follows the 00h of a key text for a key that produces
// no character. The terminal's decoder, the line editor and the child's keyboard all speak
// these.
namespace ruk::host::scan {

inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kInsert = 0x52;
inline constexpr std::uint8_t kDelete = 0x53;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlHome = 0x77;

// Alt with a letter or digit: a row of the keyboard (in lower case) and the scan code of
// its first key; the others follow on.
struct AltRow {
  std::uint8_t first;
  std::string_view keys;
};
inline constexpr AltRow kAltRows[] = {
    {0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}, {0x78, "1234567890"}};

// The key text of a scan code.
inline std::string Key(std::uint8_t code) {
  return std::string{'\0', static_cast<char>(code)};
}

}  // namespace ruk::host::scan

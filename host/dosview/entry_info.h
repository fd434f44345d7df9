#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// What a directory search reports of an entry, taken from lstat: a symbolic link is never
// followed, so it shows as an ordinary file of size 0.
namespace ruk::host::dosview {

// The DOS attribute bits: the one definition, for every layer and tool that needs them.
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;

struct EntryInfo {
  std::uint8_t attribute = 0;
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | seconds / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  std::uint32_t size = 0;  // at most 7FFFFFFFh
};

// The DOS time and date words of a host time, in local time, clamped to 1980-01-01
// 00:00:00 ... 2107-12-31 23:59:58.
void DosTimeDate(std::time_t when, std::uint16_t& time, std::uint16_t& date);

// The entry `host_name` of an open directory; none when it no longer exists.
std::optional<EntryInfo> StatEntry(int directory_fd, const std::string& host_name);

}  // namespace ruk::host::dosview

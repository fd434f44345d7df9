#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruk::dirsvc {

// The current drive as a drive text ("C:").
std::string CurrentDrive();
// The current directory of a drive ("C:\ZIPS", "C:\" for a root); "" on failure.
std::string CurrentDirectory(std::string_view drive);

// The 43-byte disk transfer area of one search: bytes 0-20 the state that continues it,
// 21 attribute, 22-23 time, 24-25 date, 26-29 size (little-endian), 30-42 the name ended
// by NUL. Its 43 bytes are all a search keeps; copies continue independently.
using SearchBuffer = std::string;
inline constexpr std::size_t kSearchBufferSize = 43;

// 0 found; 1 no (further) match or an unusable path; 2 a buffer not 43 bytes long.
using SearchStatus = std::int16_t;

// One decoded directory entry.
struct DirEntry {
  std::string Name;  // exactly 12 characters, blank filled
  std::int16_t Year = 0;
  std::int16_t Month = 0;
  std::int16_t Day = 0;
  std::int16_t Hour = 0;
  std::int16_t Minute = 0;
  std::int16_t TwoSecondUnits = 0;  // seconds / 2, as stored
  std::int16_t Attribute = 0;       // 16: a subdirectory
  std::int32_t Size = 0;
};

// Starts a search for every entry matching `path` (wildcards allowed), hidden and system
// files and subdirectories included. The disk transfer address in force is restored.
void FindFirst(std::string_view path, SearchBuffer& buffer, SearchStatus& status);
// The next match of the search in `buffer`.
void FindNext(SearchBuffer& buffer, SearchStatus& status);
// Decodes the entry a successful FindFirst or FindNext left in `buffer`.
void DecodeEntry(const SearchBuffer& buffer, DirEntry& entry);

// The text with every character of `set` removed.
std::string RemoveChars(std::string_view text, std::string_view set);

}  // namespace ruk::dirsvc

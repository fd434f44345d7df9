#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/dosview/entry_info.h"

// Directory searches. A search reads its directory once into a snapshot (the matching
// entries in directory order); each further step lstat()s one entry afresh and skips it when
// it is gone, so a whole search of n entries costs O(n). All a search needs to go on is its
// cursor, so two copies of a cursor continue independently.
//
// Up to 256 snapshots live at once; when all are in use, a new search drops the least
// recently used one, whose next step then ends it. A snapshot whose search has ended is
// taken by the next new search, so copies of an ended search's cursor go on until then.
namespace ruk::host::dosview {

inline constexpr std::size_t kMaxSnapshots = 256;

struct SearchCursor {
  std::uint16_t slot = 0xFFFF;
  std::uint32_t generation = 0;
  std::uint32_t position = 0;
  std::uint8_t attribute_mask = 0;  // hidden, system, directory entries only when set here
};

struct Found {
  EntryInfo info;
  std::string dos_name;  // at most 12 characters
};

// Starts a search for a DOS path whose last component is a name or a pattern: a pattern
// takes every entry whose DOS name matches; a plain name only the entry it looks up (so a
// shared alias finds nothing). False when nothing is found or the directory is unusable
// (unknown, missing, or reached through a symbolic link).
bool StartSearch(std::string_view dos_path, std::uint8_t attribute_mask, SearchCursor& cursor,
                 Found& found);
// The next entry; false at the end, or when the cursor is not a live search's.
bool ContinueSearch(SearchCursor& cursor, Found& found);

// All snapshots held, whether their search has ended or not (for tests).
std::size_t HeldSnapshots();

}  // namespace ruk::host::dosview

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/file_ops.h"
#include "screen/console.h"

namespace ruk::dirsvc {

// The archives of the current directory, in directory order: row i (1-based) holds the
// i-th name, exactly 12 characters with blanks after the name. Rows above the count keep
// what an earlier collection left.
struct ZipTable {
  std::vector<std::string> rows;  // rows[0] is row 1
  // The count is a signed 16-bit number, so the table takes at most this many names.
  std::int16_t capacity = 32767;
  // Set by a collection that found more archives than the table takes.
  bool left_out = false;
  const std::string& Row(int i) const { return rows[static_cast<std::size_t>(i - 1)]; }
};

// The search for the archives of the directory `path`: "\\*.ZIP" appended, or "*.ZIP" alone
// after a root's backslash.
std::string ZipSearchPattern(const std::string& path);
// A path with the search pattern as the listing shows it: the pattern's six characters cut
// off, so that a root's "C:\\*.ZIP" shows as "C:".
std::string WithoutSearchPattern(const std::string& path);

// Arms the general trap, appends the search pattern to `path`, and fills the table and the
// count. When nothing matches it shows the none-found screen, deletes `marker` (the marker
// file this program made) and ends the program.
void CollectZipFiles(screen::Console& console, std::string& path, ZipTable& table,
                     std::int16_t& count, const host::fileops::MarkerFile& marker);

// What the status line and the listing say when the table is full and archives were left
// out: "Only the first 32767 archives are taken".
std::string LeftOutNotice(const ZipTable& table);

// The archive listing of key 3; `path` as CollectZipFiles left it, with the notice in
// light red on black after the names when archives were left out. Returns after a key.
void ListZipFiles(screen::Console& console, const std::string& path, const ZipTable& table,
                  std::int16_t count);

}  // namespace ruk::dirsvc

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/console.h"

namespace ruk::dirsvc {

// The archives of the current directory, in directory order: row i (1-based) holds the
// i-th name, exactly 12 characters with blanks after the name. Rows above the count keep
// what an earlier collection left.
struct ZipTable {
  std::vector<std::string> rows;  // rows[0] is row 1
  const std::string& Row(int i) const { return rows[static_cast<std::size_t>(i - 1)]; }
};

// Arms the general trap, appends the search pattern to `path`, and fills the table and the
// count. When nothing matches it shows the none-found screen and ends the program.
void CollectZipFiles(screen::Console& console, std::string& path, ZipTable& table,
                     std::int16_t& count);

// The archive listing of key 3; `path` as CollectZipFiles left it. Returns after a key.
void ListZipFiles(screen::Console& console, const std::string& path, const ZipTable& table,
                  std::int16_t count);

}  // namespace ruk::dirsvc

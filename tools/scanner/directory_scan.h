#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "tools/scanner/signatures.h"

namespace ruk::tools::scanner {

struct Entry {
  std::string name;
  mode_t type = 0;
};

// The directory's entries but "." and "..", sorted by name, or why it cannot be read.
base::Result<std::vector<Entry>> ListEntries(int directory_fd);

struct Counts {
  std::size_t scanned = 0, infected = 0, not_scanned = 0, skipped = 0;
  bool error = false;
};

// What one entry adds to the counts, and its line (none for a clean file).
// Scans the regular files among `entries` (in name order) and lists the others as
// skipped, never opening them; `add_line` gets the lines in name order. Without
// signatures the files are counted as not scanned. `before_file` (tests) is called with
// each file's place, the files then taken one at a time.
void ScanEntries(int directory_fd, const std::vector<const Entry*>& entries, bool have_signatures,
                 Signatures& signatures, const std::function<void(std::size_t)>& before_file,
                 Counts& counts, const std::function<void(const std::string&)>& add_line);

}  // namespace ruk::tools::scanner

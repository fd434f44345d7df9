#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ruk::tools::ziparchive {

struct ExtractOptions {
  bool keep_directories = false;  // stored directories restored; else every file directly in DIR
  bool quiet = false;             // no line per extracted file
  std::uint64_t max_total_bytes = std::uint64_t{4} << 30;
  std::uint64_t max_entries = 1000000;
};

// Extracts every entry of `archive` into `directory`, never outside it and never through a
// link. Unsafe, encrypted, unsupported and damaged entries are refused with a message while
// the rest goes on; a cap reached ends the run. Messages go to `say`. True when every entry
// was extracted.
bool Extract(const std::string& archive, const std::string& directory,
             const ExtractOptions& options, const std::function<void(const std::string&)>& say);

}  // namespace ruk::tools::ziparchive

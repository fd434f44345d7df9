#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace ruk::tools::ziparchive {

// One new entry's bytes: its local header with the data, and its central record (local
// header offset zero).
struct NewEntry {
  std::string local;
  std::string central;
};

// The entry for the regular file `path` under `name` (printable ASCII), byte for byte as
// libzip writes it when it adds the file: deflated at its best level unless a file of one read
// would not shrink (then stored), its time from the file's in local time, its mode as a Unix
// host's attributes, no extra field. The failure when the file cannot be opened as an added
// file or read, or holds more than `max_size` bytes (libzip then adds it, and tells any
// failure in its own words).
base::Result<NewEntry> MakeNewEntry(const std::string& name, const std::string& path,
                                    std::uint64_t max_size);

}  // namespace ruk::tools::ziparchive

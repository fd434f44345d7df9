#pragma once

#include <cstdint>
#include <string>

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
// host's attributes, no extra field. False when the file cannot be opened as an added file or
// holds more than `max_size` bytes (libzip then adds it, and tells any failure).
bool MakeNewEntry(const std::string& name, const std::string& path, std::uint64_t max_size,
                  NewEntry* entry);

}  // namespace ruk::tools::ziparchive

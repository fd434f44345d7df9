#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "tools/ziparchive/copy_check.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {

// The archive to be changed, checked before a change written here: its one end record, its
// central directory read once and walked once, and every local header the directory names,
// read in the same pass. At least as strict as a consistency-checking reader, except for
// what is sound to update: bytes after the end record (they are dropped) and a local header
// that carries some of the sizes although a data descriptor follows. Three answers, so a struct
// of its own rather than a Result.
struct CheckedOriginal {
  enum class Verdict {
    kSound,      // `directory` and `comment` hold the archive as stored
    kDamaged,    // refused: `failure` says why
    kUndecided,  // not judged here (Zip64, several end records, names to convert...)
  };
  Verdict verdict = Verdict::kUndecided;
  StoredDirectory directory;
  std::string comment;    // as the end record's length tells
  base::Failure failure;  // when damaged
};

// Checks the archive in `reader` of `file_size` bytes. `directory_read`, when given, is told
// where the entries end as soon as the directory is read, before the local headers are.
CheckedOriginal CheckOriginal(PositionalReader& reader, std::uint64_t file_size,
                              const std::function<void(std::uint64_t entries_end)>& directory_read);

}  // namespace ruk::tools::ziparchive

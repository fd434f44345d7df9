#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {

// The checks of a rewritten copy before it replaces the archive: a quick one against the
// original's directory, and the full one for a copy the quick one cannot show sound.

// The central directory of an archive as stored, found through the end record that holds
// `comment` and ends the file, the archive starting at `base` in `fd`. Archives that need
// Zip64 are not read here (found stays false), nor are damaged ones; Zip64 fields and end
// records that no value needs are.
struct StoredDirectory {
  bool found = false;
  std::uint64_t offset = 0;  // of the first record
  std::uint64_t end_at = 0;  // of the end record
  std::string bytes;         // every record, as stored
  std::vector<std::size_t> starts;
  std::size_t count() const { return starts.size(); }
  std::uint64_t end_record() const { return end_at; }
  std::string_view Record(std::size_t index) const;
  CentralRecord View(std::size_t index) const { return CentralRecord{Record(index)}; }
};
StoredDirectory ReadStoredDirectory(int fd, const std::string& comment, std::uint64_t base = 0);

// Whether a local header's CRC and sizes agree with its central record's, each Zip64 field
// applied (no value may need one): the same, or, with a data descriptor to follow, each of
// them either left zero or the same (the full size may also be all ones then).
bool SizesAgree(const LocalHeader& local, const CentralRecord& record);

// Whether a local header's version needed agrees with its central record's: no higher, but
// for the 4.5 that a Zip64 field in the local header alone calls for.
bool VersionsAgree(const LocalHeader& local, const CentralRecord& record);

// What a rewrite was asked to do to an original archive.
struct Rewrite {
  const StoredDirectory* original = nullptr;
  std::vector<bool> replaced;      // per original entry: written anew
  std::vector<std::string> added;  // names of the entries after the original's, in order
  std::string comment;             // the comment the copy must end with
  std::uint64_t base = 0;          // where the archive starts in the original and the copy
};

// Whether the copy in `fd`, whose first `kept_bytes` from the archive's start are the
// original's, shows itself sound and keeping every entry: each original record not replaced
// is there byte for byte (its local header offset aside when the entry was moved past the
// kept bytes), the replaced and added entries carry their names, every record agrees with its
// local header, the entries written anew follow each other without overlap up to the
// directory, and the end record closes the file. False when any of that is not shown: the copy must
// then be checked in full.
bool CopyMatchesOriginal(int fd, std::uint64_t kept_bytes, const Rewrite& rewrite);

// The full check: the copy in `fd` (from `base`) reads back as a consistent archive, every central
// record names the same file (with the same UTF-8 flag) as the local header it points to, and it
// holds every one of `names` exactly as stored. The failure says where it does not.
base::Result<void> CheckCopyInFull(int fd, const std::vector<std::string>& names,
                                   std::uint64_t base = 0);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <cstdint>
#include <optional>

#include "tools/ziparchive/entry_reader.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {

// The entries of an archive read here from its records as stored, one at a time: the central
// directory walked through a window, never held whole, so that memory does not grow with the
// number of entries. Only an archive whose every record this walk reads as libzip's
// consistency-checked reader would is taken; every other one is left to libzip.
class ExtractWalk {
 public:
  enum class Verdict {
    kWalked,   // plain: entries() records, read by Next
    kTooMany,  // plain, with more entries than allowed
    kLibzip,   // something this walk does not judge: left to libzip
    kNoEnd,    // no end record where libzip looks for one: not a ZIP archive to it either
  };
  // `base`: where the archive starts in the file, every offset read from there.
  explicit ExtractWalk(int fd, std::uint64_t base = 0) : directory_(fd, base), file_(fd, base) {}

  // One pass over the directory and the local headers it names: one end record and nothing
  // like another, no Zip64, the directory right before the end record, names and comments of
  // ASCII only, extra fields well formed and none that renames or encrypts, methods read here,
  // each local header agreeing with its record, the entries in order of offset and apart (so
  // none overlaps another or the directory). A name may come twice, as libzip's reader takes
  // it once its consistency check has passed.
  Verdict Judge(std::uint64_t max_entries);
  std::uint64_t entries() const { return entries_; }
  // The next entry in directory order, with where its data starts; false after the last one
  // (or when the archive changed under the walk).
  bool Next(EntryInfo* entry);
  // The archive's file, for the entries' data.
  PositionalReader& file() { return file_; }

 private:
  bool PlainEnd(std::uint64_t file_size, std::uint64_t max_entries, bool* too_many);
  bool NoEndRecord(std::uint64_t file_size);
  // The record at `at` read into `entry`, and the offset of the next; nullopt when it is not
  // plain.
  std::optional<std::uint64_t> Record(std::uint64_t at, EntryInfo* entry, bool judge);
  bool PlainLocal(const CentralRecord& record, std::uint64_t* data_at);

  PositionalReader directory_;  // the central directory's window
  PositionalReader file_;       // the local headers' and small entries' window
  std::uint64_t directory_at_ = 0;
  std::uint64_t directory_end_ = 0;
  std::uint64_t entries_ = 0;
  std::uint64_t next_ = 0;      // where the next record starts
  std::uint64_t read_ = 0;      // records given by Next
  std::uint64_t span_end_ = 0;  // where the last entry judged ends
};

}  // namespace ruk::tools::ziparchive

#pragma once

#include <zip.h>

#include <memory>

#include "base/result.h"
#include "tools/ziparchive/libzip_calls.h"

namespace ruk::tools::ziparchive {

class ArchiveFile;

// A libzip source over `file` from the archive's start (ArchiveFile::start), libzip loaded
// first; the file must outlive the zip_t made from it. The source, or why it cannot be made.
base::Result<zip_source_t*> MakeSource(ArchiveFile& file);

// The archive as libzip sees it: libzip's source commands, each passed to the file. Made by
// MakeSource and owned by the source it makes: freed when libzip frees that source.
class ArchiveSource {
 public:
  ArchiveSource(const ArchiveSource&) = delete;
  ArchiveSource& operator=(const ArchiveSource&) = delete;

 private:
  friend base::Result<zip_source_t*> MakeSource(ArchiveFile& file);
  explicit ArchiveSource(ArchiveFile& file);
  ~ArchiveSource();
  // A new libzip source, or libzip's words for why not.
  base::Result<zip_source_t*> Create();

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  // The commands of reading the archive, and of writing its new copy.
  zip_int64_t HandleRead(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t HandleWrite(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  // Sets the error libzip asks for next; -1.
  zip_int64_t Refuse(int zip_error, int error_number);

  ArchiveFile& file_;
  std::uint64_t read_pos_ = 0;
  zip_error_t error_{};
};

// An open archive, discarded unless closed: a successful zip_close takes it over (release).
struct ZipDiscard {
  void operator()(zip_t* archive) const { libzip::zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// What an archive that libzip's consistency check refuses is opened again for, without the
// check: only a name given twice, or any inconsistency (for a reader that checks the layout
// itself).
enum class Reopened { kForRepeatedNames, kForAnyInconsistency };

// zip_open_from_source with `flags`. libzip refuses a name given twice only after its
// consistency check (ZIP_CHECKCONS) has passed, so such an archive is opened again from the
// same source without the check: an archive that repeats a name is opened like any other.
// `source` is the archive's from now on: freed with it, or here when it cannot be opened.
ZipArchive OpenArchive(zip_source_t* source, int flags, zip_error_t* error,
                       Reopened reopened = Reopened::kForRepeatedNames);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/replacement_file.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "tools/ziparchive/prefix_copy.h"

namespace ruk::tools::ziparchive {

// One archive on disk, opened once without following a link and never blocking on it. A
// rewrite goes to a replacement file beside it: the unchanged start is copied by the kernel
// (cloned where the filesystem can), the rest written here (libzip's small writes
// gathered); the complete copy is checked, then put in place with the original's mode
// (and owner and group where allowed). On any failure the original is untouched and the
// copy removed.
class ArchiveFile {
 public:
  ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  // Opens `path`; a missing file is accepted when `may_create`. Refuses anything that is not
  // a regular file.
  base::Result<void> Open(const std::string& path, bool may_create);
  // Reads an already open regular file (owned from now on), for checking a copy.
  base::Result<void> Adopt(int fd);
  bool exists() const { return fd_.Valid(); }
  // The archive as opened, read only; -1 when it does not exist.
  int descriptor() const { return fd_.Get(); }
  // The file's size.
  std::uint64_t size() const { return static_cast<std::uint64_t>(stat_.st_size); }
  // Where the archive starts in the file: bytes before it that its offsets leave out (a stub
  // put before it by concatenation) are kept as they are in front of every new copy, and
  // every position of the copying and writing below counts from here.
  void set_start(std::uint64_t start) { start_ = start; }
  std::uint64_t start() const { return start_; }
  // The archive's size from its start.
  std::uint64_t archive_size() const { return size() > start_ ? size() - start_ : 0; }
  time_t mtime() const { return stat_.st_mtime; }
  // Whether the process may replace the archive (its own write permission, as for a write).
  base::Result<void> CheckWritable();

  // Up to `len` bytes at `offset`; small reads are served from a window. -1 with
  // `error_number` set on failure.
  long long ReadAt(std::uint64_t offset, void* data, std::uint64_t len, int* error_number);

  // Begins copying the entries into a new copy at once, beside the work of reading the
  // archive; a rewrite that keeps them then finds them in place.
  void StartCopy();
  // The same when the caller knows where the entries end (from the archive's start).
  void StartCopy(std::uint64_t entries_end);
  bool copy_started() const { return early_.running(); }

  // Writing a whole new copy: its first `archive_bytes` are the archive's own (after the bytes
  // before its start, kept too).
  base::Result<void> BeginWrite(std::uint64_t archive_bytes);
  base::Result<void> Write(const void* data, std::uint64_t size);
  base::Result<void> Flush();
  std::uint64_t write_position() const { return write_pos_; }
  std::uint64_t written_size() const { return out_size_; }
  // Flushes what was gathered, then goes on writing at `position`.
  base::Result<void> SeekWrite(std::uint64_t position);
  base::Result<void> Commit();
  void Rollback();

  // Checked on the complete copy before it replaces the archive: its failure is the reason to
  // refuse it. Given a descriptor of the copy, read only, and how many of its first bytes from
  // the archive's start are the original's.
  using Verifier = std::function<base::Result<void>(int fd, std::uint64_t kept_bytes)>;
  void set_verifier(Verifier verifier) { verifier_ = std::move(verifier); }

  // The last failure of any operation above, kept as well as returned: libzip calls them
  // through the archive's source and tells the caller only that one failed.
  const base::Failure& last_failure() const { return failure_; }
  // The failure of `what` for `error_number` (none when 0), kept as the last one.
  base::Failure Fail(const std::string& what, int error_number);
  base::Failure Fail(base::Failure failure);

 private:
  base::Result<void> CreateCopy();
  // Where the entries end as the end record tells, or 0.
  std::uint64_t EntriesEnd() const;

  base::UniqueFd dir_fd_;
  base::UniqueFd fd_;
  std::string name_;
  struct stat stat_ {};
  std::uint64_t start_ = 0;
  base::ReplacementFile copy_;
  std::uint64_t write_pos_ = 0;
  std::uint64_t out_size_ = 0;
  std::uint64_t kept_bytes_ = 0;
  // libzip writes headers a few bytes at a time and reads them likewise: both are gathered.
  std::string pending_;
  std::uint64_t pending_at_ = 0;
  std::vector<char> cache_;
  std::uint64_t cache_at_ = 0;
  std::uint64_t cache_size_ = 0;
  base::Failure failure_;
  Verifier verifier_;
  EarlyPrefixCopy early_;
};

}  // namespace ruk::tools::ziparchive

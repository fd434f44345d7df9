#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ruk::ziparchive {

// One archive on disk, opened once without following a link and never blocking on it, seen by
// libzip as a source. A rewrite goes to a new file beside it, without a name until it is
// complete where the filesystem allows: the unchanged start is copied by the kernel (cloned
// where the filesystem can), the rest written by libzip; on commit the copy takes the
// original's mode (and owner and group where allowed), is synced, named, renamed over the
// archive, and the directory is synced. On any failure the original is untouched and the
// copy removed.
class ArchiveFile {
 public:
  ArchiveFile() = default;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  // Opens `path`; a missing file is accepted when `may_create`. Refuses anything that is not
  // a regular file. False with failure() set on refusal.
  bool Open(const std::string& path, bool may_create);
  // Reads an already open regular file (owned from now on), for checking a copy.
  bool Adopt(int fd);
  bool exists() const { return fd_ >= 0; }
  // The archive as opened, read only; -1 when it does not exist.
  int descriptor() const { return fd_; }
  // Whether the process may replace the archive (its own write permission, as for a write).
  bool CheckWritable();

  // A libzip source over this file; the file must outlive the zip_t made from it.
  zip_source_t* Source();

  // Begins copying the entries into a new copy at once, beside the work of reading the
  // archive; a rewrite that keeps them then finds them in place.
  void StartCopy();

  // Direct writing of a whole new copy, for what libzip cannot write itself.
  bool BeginWrite(std::uint64_t keep_bytes);
  bool Write(const void* data, std::uint64_t size);
  bool Commit();
  void Rollback();

  // Checked on the complete copy before it replaces the archive: the reason to refuse it, or
  // empty. Given a descriptor of the copy, read only, and how many of its first bytes are the
  // original's.
  void set_verifier(std::function<std::string(int fd, std::uint64_t kept_bytes)> verifier) {
    verifier_ = std::move(verifier);
  }

  const std::string& failure() const { return failure_; }

 private:
  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  bool Fail(const std::string& what, int error_number);
  bool CreateCopy();
  bool CopyStart(std::uint64_t bytes, std::string* failure);
  bool CopyRange(std::uint64_t from, std::uint64_t to, std::string* failure);
  // Where the entries end as the end record tells, or 0.
  std::uint64_t EntriesEnd() const;
  // Gives a copy made without a name one beside the archive.
  bool LinkCopy();
  bool Flush();
  zip_int64_t ReadAt(void* data, std::uint64_t len);

  int dir_fd_ = -1;
  int fd_ = -1;
  int out_fd_ = -1;
  std::string name_;
  std::string temp_name_;
  struct stat stat_ {};
  std::uint64_t read_pos_ = 0;
  std::uint64_t write_pos_ = 0;
  std::uint64_t out_size_ = 0;
  std::uint64_t kept_bytes_ = 0;
  // libzip writes headers a few bytes at a time and reads them likewise: both are gathered.
  std::string pending_;
  std::uint64_t pending_at_ = 0;
  std::vector<char> cache_;
  std::uint64_t cache_at_ = 0;
  std::uint64_t cache_size_ = 0;
  zip_error_t error_{};
  std::string failure_;
  std::function<std::string(int fd, std::uint64_t kept_bytes)> verifier_;
  std::thread early_;
  std::uint64_t early_bytes_ = 0;
  bool early_ok_ = false;
  std::string early_failure_;
};

}  // namespace ruk::ziparchive

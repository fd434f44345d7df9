/*
 * Reads an archive and replaces it by writing a complete second file in the same directory. Open
 * or Adopt sets the descriptor the reads and prefix copies use; StartCopy may then begin the
 * prefix early, and BeginWrite settles how much of it is kept. Write and SeekWrite fill in the
 * rest through a gathering buffer, and Commit flushes, verifies and swaps the copy in. The start
 * offset has to be set before any copying, since it is added to every position written. Rollback
 * may come at any point and drops the copy.
 */
#include "tools/ziparchive/archive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/write_all.h"
#include "tools/ziparchive/libzip_calls.h"
#include "tools/ziparchive/rewrite_ways.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

ArchiveFile::ArchiveFile() = default;

ArchiveFile::~ArchiveFile() {
  Rollback();
}

base::Failure ArchiveFile::Fail(const std::string& what, int error_number) {
  return Fail({error_number, error_number != 0 ? what + ": " + std::strerror(error_number) : what});
}

base::Failure ArchiveFile::Fail(base::Failure failure) {
  failure_ = std::move(failure);
  return failure_;
}

base::Result<void> ArchiveFile::Open(const std::string& path, bool may_create) {
  // "a/b.zip" gives "a" and "b.zip", "/b.zip" gives "/" and "b.zip", and a bare "b.zip" gives "."
  // as its directory.
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return Fail("not a file name", 0);
  // Kept open for the object's life: the lookups here and the copy made later go through this
  // descriptor, so they stay in the same directory even if its path is renamed meanwhile.
  dir_fd_ = base::UniqueFd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd_.Valid()) return Fail("cannot open its directory", errno);
  struct stat link {};
  if (fstatat(dir_fd_.Get(), name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
    // fd_ stays invalid here, and that is how the later steps know there is no original to copy
    // from or take attributes from.
    if (errno == ENOENT && may_create) return {};
    return Fail(errno == ENOENT ? "no such file" : "cannot examine it", errno);
  }
  if (!S_ISREG(link.st_mode)) return Fail("is " + KindOf(link.st_mode) + ", not an archive", 0);
  fd_ = base::UniqueFd(
      openat(dir_fd_.Get(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd_.Valid()) return Fail("cannot open it", errno);
  if (fstat(fd_.Get(), &stat_) != 0) return Fail("cannot examine it", errno);
  // The name was looked up twice, so device and inode must agree; otherwise another file took the
  // name between the two calls.
  if (!S_ISREG(stat_.st_mode) || stat_.st_ino != link.st_ino || stat_.st_dev != link.st_dev)
    return Fail("changed while it was opened", 0);
  return {};
}

// Sets neither directory nor name, so the object serves for reading only. The descriptor is owned
// even when fstat fails.
base::Result<void> ArchiveFile::Adopt(int fd) {
  fd_ = base::UniqueFd(fd);
  if (fstat(fd_.Get(), &stat_) != 0) return Fail("cannot examine it", errno);
  return {};
}

base::Result<void> ArchiveFile::CheckWritable() {
  if (!fd_.Valid()) return {};
  // Putting a new file in place needs write permission on the directory, not on the file, so
  // without this test a read-only archive could be replaced. AT_EACCESS asks for the effective
  // user, as a real write would.
  if (faccessat(dir_fd_.Get(), name_.c_str(), W_OK, AT_EACCESS) != 0)
    return Fail("cannot be changed", errno);
  return {};
}

std::uint64_t ArchiveFile::EntriesEnd() const {
  const PositionalReader reader(fd_.Get(), start_);
  const std::optional<FoundEnd> end = FindEndRecord(reader, archive_size());
  if (!end) return 0;
  const std::uint64_t offset = end->record().directory_offset();
  // A directory offset at or past the end record cannot be right; 0 then means that no entries are
  // copied early.
  return offset < end->at ? offset : 0;
}

void ArchiveFile::StartCopy() {
  StartCopy(fd_.Valid() ? EntriesEnd() : 0);
}

void ArchiveFile::StartCopy(std::uint64_t entries_end) {
  // A small start is copied sooner than a thread is begun for it.
  constexpr std::uint64_t kWorthAThread = std::uint64_t{1} << 20;
  std::uint64_t bytes = fd_.Valid() ? start_ + entries_end : 0;
  if (CurrentRewriteWays().whole_early_copy && bytes < kWorthAThread) return;
  // Without whole_early_copy only the first half is copied ahead, 4 MiB of 8 for example, and
  // BeginWrite adds what is missing.
  if (!CurrentRewriteWays().whole_early_copy) bytes /= 2;
  // A failure here is not reported: no early copy runs, and BeginWrite tries again and returns its
  // own error.
  if (bytes == 0 || !CreateCopy()) return;
  early_.Start(fd_.Get(), copy_.fd(), bytes, CurrentRewriteWays().kernel_copy);
}

base::Result<void> ArchiveFile::CreateCopy() {
  const RewriteWays& ways = CurrentRewriteWays();
  copy_.set_step_hook(ReachRewriteStep);
  const int error_number =
      copy_.Create(dir_fd_.Get(), name_, {ways.unnamed_copy, ways.link_through_proc});
  if (error_number == 0) return {};
  return Fail("cannot create the new copy beside it", error_number);
}

base::Result<void> ArchiveFile::BeginWrite(std::uint64_t archive_bytes) {
  const bool kernel_copy = CurrentRewriteWays().kernel_copy;
  const std::uint64_t keep_bytes = start_ + archive_bytes;
  bool kept = false;
  if (early_.running()) {
    // The copy begun at the start serves when it went well; only its length may need mending.
    // A failed early copy, or one that cannot be finished, is made again from the start below.
    const base::Result<std::uint64_t> early = early_.Join();
    // With 100 bytes copied early, keeping 80 cuts the copy to 80, while keeping 120 copies only
    // bytes 100 to 120.
    if (early && *early >= keep_bytes) {
      kept = *early == keep_bytes || copy_.Truncate(keep_bytes) == 0;
    } else if (early) {
      kept = CopyPrefix(fd_.Get(), copy_.fd(), *early, keep_bytes, kernel_copy).ok();
    }
    // The copy is emptied for reuse; if even that fails it is dropped, and a new one is created
    // below.
    if (!kept && copy_.Truncate(0) != 0) copy_.Rollback();
  } else {
    copy_.Rollback();
  }
  pending_.clear();
  if (!copy_.active()) {
    if (base::Result<void> created = CreateCopy(); !created) return created;
  }
  if (keep_bytes > 0 && !kept) {
    if (base::Result<void> copied = CopyPrefix(fd_.Get(), copy_.fd(), 0, keep_bytes, kernel_copy);
        !copied) {
      Rollback();
      return Fail(std::move(copied).failure());
    }
  }
  // These count from the archive's start, not the file's: with a start of 100 and 500 bytes kept,
  // the copy holds 600 bytes and writing goes on at 500.
  write_pos_ = out_size_ = kept_bytes_ = archive_bytes;
  return {};
}

base::Result<void> ArchiveFile::Flush() {
  if (pending_.empty()) return {};
  const int error_number = base::WriteAllAt(copy_.fd(), pending_, start_ + pending_at_);
  pending_.clear();
  if (error_number != 0) return Fail("cannot write the new copy", error_number);
  return {};
}

base::Result<void> ArchiveFile::Write(const void* data, std::uint64_t size) {
  constexpr std::size_t kGather = std::size_t{1} << 20;
  // The buffer holds one unbroken run beginning at pending_at_, because Flush writes it in a
  // single piece.
  if (!pending_.empty() && pending_at_ + pending_.size() != write_pos_) {
    if (base::Result<void> flushed = Flush(); !flushed) return flushed;
  }
  if (pending_.empty()) pending_at_ = write_pos_;
  if (size >= kGather) {
    // Gathered bytes go out before the large block, which is written directly without passing
    // through the buffer.
    if (base::Result<void> flushed = Flush(); !flushed) return flushed;
    if (const int error_number =
            base::WriteAllAt(copy_.fd(), std::string_view(static_cast<const char*>(data), size),
                             start_ + write_pos_);
        error_number != 0)
      return Fail("cannot write the new copy", error_number);
  } else {
    pending_.append(static_cast<const char*>(data), size);
    if (pending_.size() >= kGather) {
      if (base::Result<void> flushed = Flush(); !flushed) return flushed;
    }
  }
  write_pos_ += size;
  // Going back to patch a header must not shrink the size: 30 bytes rewritten at 500 leave a
  // written size of 900 at 900.
  out_size_ = std::max(out_size_, write_pos_);
  return {};
}

base::Result<void> ArchiveFile::SeekWrite(std::uint64_t position) {
  if (base::Result<void> flushed = Flush(); !flushed) return flushed;
  write_pos_ = position;
  return {};
}

long long ArchiveFile::ReadAt(std::uint64_t offset, void* data, std::uint64_t len,
                              int* error_number) {
  constexpr std::size_t kWindow = std::size_t{64} << 10;
  const PositionalReader reader(fd_.Get());
  if (len >= kWindow) {
    const long long got = reader.ReadSome(data, len, offset);
    if (got < 0) *error_number = errno;
    return got;
  }
  // A read never crosses the window's end, so it may return less than asked: with a full window at
  // 0, 100 bytes wanted at 65500 give 36, and the next call refills from 65536. At the end of the
  // file the refill is empty and the result is 0.
  if (offset < cache_at_ || offset >= cache_at_ + cache_size_) {
    cache_.resize(kWindow);
    cache_at_ = offset;
    // Emptied before reading, so that a failed read does not leave old bytes passing for those at
    // the new offset.
    cache_size_ = 0;
    const long long got = reader.ReadSome(cache_.data(), kWindow, offset);
    if (got < 0) {
      *error_number = errno;
      return -1;
    }
    cache_size_ = static_cast<std::uint64_t>(got);
  }
  const std::uint64_t available = cache_at_ + cache_size_ - offset;
  const std::uint64_t take = std::min(len, available);
  if (take > 0) std::memcpy(data, cache_.data() + (offset - cache_at_), take);
  return static_cast<long long>(take);
}

base::Result<void> ArchiveFile::Commit() {
  if (base::Result<void> flushed = Flush(); !flushed) {
    Rollback();
    return flushed;
  }
  copy_.Written();
  // Runs after the flush, so the verifier sees every byte, and before the swap, so a refusal
  // leaves the original in place.
  if (verifier_) {
    if (base::Result<void> verified = verifier_(copy_.fd(), kept_bytes_); !verified) {
      Rollback();
      return Fail(std::move(verified).failure());
    }
  }
  base::ReplacementAttributes attributes;
  attributes.mode = fd_.Valid() ? stat_.st_mode : base::NewFileMode();
  if (fd_.Valid()) attributes.owner = std::pair{stat_.st_uid, stat_.st_gid};
  base::ReplacementFile::Stage stage{};
  const int error_number = copy_.Commit(attributes, &stage);
  if (error_number == 0) return {};
  // The error number and stage are already in locals, so the cleanup's own system calls cannot
  // alter what is reported.
  Rollback();
  switch (stage) {
    case base::ReplacementFile::Stage::kMode:
      return Fail(fd_.Valid() ? "cannot give the new copy the archive's mode"
                              : "cannot set the new archive's mode",
                  error_number);
    case base::ReplacementFile::Stage::kSync:
      return Fail("cannot sync the new copy", error_number);
    case base::ReplacementFile::Stage::kName:
      return Fail("cannot name the new copy", error_number);
    case base::ReplacementFile::Stage::kRename:
      return Fail("cannot put the new copy in place", error_number);
    case base::ReplacementFile::Stage::kClose:
    case base::ReplacementFile::Stage::kNone:
      break;
  }
  return Fail("cannot write the new copy", error_number);
}

// The early copy is joined first because it writes to the copy's descriptor, which must not be
// closed under it.
void ArchiveFile::Rollback() {
  (void)early_.Join();
  pending_.clear();
  copy_.Rollback();
}

}  // namespace ruk::tools::ziparchive

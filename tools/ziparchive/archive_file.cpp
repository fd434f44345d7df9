#include "tools/ziparchive/archive_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/write_all.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::ziparchive {
namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string TempName() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char random[10] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto seed = static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr));
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (i % 4 * 8));
  }
  std::string name = ".pkzip-";
  for (const unsigned char byte : random) name += kDigits[byte % 36];
  return name + ".tmp";
}

bool Failed(std::string* failure, const std::string& what, int error_number) {
  *failure = error_number != 0 ? what + ": " + std::strerror(error_number) : what;
  return false;
}

}  // namespace

ArchiveFile::~ArchiveFile() {
  Rollback();
  if (fd_ >= 0) close(fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
  zip_error_fini(&error_);
}

bool ArchiveFile::Fail(const std::string& what, int error_number) {
  return Failed(&failure_, what, error_number);
}

bool ArchiveFile::Open(const std::string& path, bool may_create) {
  zip_error_init(&error_);
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return Fail("not a file name", 0);
  dir_fd_ = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return Fail("cannot open its directory", errno);
  struct stat link {};
  if (fstatat(dir_fd_, name_.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT && may_create) return true;
    return Fail(errno == ENOENT ? "no such file" : "cannot examine it", errno);
  }
  if (!S_ISREG(link.st_mode)) return Fail("is " + KindOf(link.st_mode) + ", not an archive", 0);
  fd_ = openat(dir_fd_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return Fail("cannot open it", errno);
  if (fstat(fd_, &stat_) != 0) return Fail("cannot examine it", errno);
  if (!S_ISREG(stat_.st_mode) || stat_.st_ino != link.st_ino || stat_.st_dev != link.st_dev)
    return Fail("changed while it was opened", 0);
  return true;
}

bool ArchiveFile::Adopt(int fd) {
  zip_error_init(&error_);
  fd_ = fd;
  if (fstat(fd_, &stat_) != 0) return Fail("cannot examine it", errno);
  return true;
}

bool ArchiveFile::CheckWritable() {
  if (fd_ < 0) return true;
  if (faccessat(dir_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0)
    return Fail("cannot be changed", errno);
  return true;
}

zip_source_t* ArchiveFile::Source() {
  zip_source_t* source = zip_source_function_create(&ArchiveFile::Callback, this, &error_);
  if (source == nullptr) Fail(zip_error_strerror(&error_), 0);
  return source;
}

zip_int64_t ArchiveFile::Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  return static_cast<ArchiveFile*>(self)->Handle(data, len, cmd);
}

bool ArchiveFile::CopyStart(std::uint64_t bytes, std::string* failure) {
  std::uint64_t done = 0;
  // A clone shares the blocks and costs nothing whatever the size; it needs whole blocks.
  const auto block = static_cast<std::uint64_t>(stat_.st_blksize > 0 ? stat_.st_blksize : 4096);
  const std::uint64_t whole = bytes / block * block;
  if (whole > 0) {
    file_clone_range range{};
    range.src_fd = fd_;
    range.src_offset = 0;
    range.src_length = whole;
    range.dest_offset = 0;
    if (ioctl(out_fd_, FICLONERANGE, &range) == 0) done = whole;
  }
  return CopyRange(done, bytes, failure);
}

bool ArchiveFile::CopyRange(std::uint64_t from, std::uint64_t to, std::string* failure) {
  constexpr std::uint64_t kChunk = std::uint64_t{8} << 20;
  bool kernel_copy = true;
  std::vector<char> buffer;
  std::uint64_t done = from;
  std::uint64_t unsynced = from;
  while (done < to) {
    // Write-back starts chunk by chunk, so the sync at the end has little left to wait for.
    if (done - unsynced >= kChunk) {
      (void)sync_file_range(out_fd_, static_cast<off_t>(unsynced),
                            static_cast<off_t>(done - unsynced), SYNC_FILE_RANGE_WRITE);
      unsynced = done;
    }
    if (kernel_copy) {
      auto in = static_cast<loff_t>(done);
      auto out = static_cast<loff_t>(done);
      const ssize_t copied =
          copy_file_range(fd_, &in, out_fd_, &out, std::min(kChunk, to - done), 0);
      if (copied > 0) {
        done += static_cast<std::uint64_t>(copied);
        continue;
      }
      if (copied == 0) return Failed(failure, "the archive ended early", 0);
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Failed(failure, "cannot copy the archive", errno);
      kernel_copy = false;
      buffer.resize(1 << 20);
    }
    const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), to - done);
    const ssize_t got = pread(fd_, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(failure, "cannot read the archive", errno);
    if (got == 0) return Failed(failure, "the archive ended early", 0);
    if (const int error_number = base::WriteAllAt(
            out_fd_, std::string_view(buffer.data(), static_cast<std::size_t>(got)), done);
        error_number != 0)
      return Failed(failure, "cannot write the new copy", error_number);
    done += static_cast<std::uint64_t>(got);
  }
  if (done > unsynced)
    (void)sync_file_range(out_fd_, static_cast<off_t>(unsynced),
                          static_cast<off_t>(done - unsynced), SYNC_FILE_RANGE_WRITE);
  return true;
}

std::uint64_t ArchiveFile::EntriesEnd() const {
  const PositionalReader reader(fd_);
  const std::optional<FoundEnd> end =
      FindEndRecord(reader, static_cast<std::uint64_t>(stat_.st_size));
  if (!end) return 0;
  const std::uint64_t offset = end->record().directory_offset();
  return offset < end->at ? offset : 0;
}

void ArchiveFile::StartCopy() {
  const std::uint64_t bytes = fd_ >= 0 ? EntriesEnd() : 0;
  if (bytes == 0 || !CreateCopy()) return;
  early_bytes_ = bytes;
  early_ = std::thread([this] { early_ok_ = CopyStart(early_bytes_, &early_failure_); });
}

bool ArchiveFile::CreateCopy() {
  // A copy without a name until it is complete: a run killed before leaves nothing behind.
  out_fd_ = openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  for (int attempt = 0; attempt < 16 && out_fd_ < 0; ++attempt) {
    temp_name_ = TempName();
    out_fd_ = openat(dir_fd_, temp_name_.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out_fd_ < 0 && errno != EEXIST) break;
  }
  if (out_fd_ >= 0) return true;
  const int error_number = errno;
  temp_name_.clear();
  return Fail("cannot create the new copy beside it", error_number);
}

bool ArchiveFile::LinkCopy() {
  const std::string proc_path = "/proc/self/fd/" + std::to_string(out_fd_);
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_name_ = TempName();
    if (linkat(AT_FDCWD, proc_path.c_str(), dir_fd_, temp_name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno == ENOENT &&
        linkat(out_fd_, "", dir_fd_, temp_name_.c_str(), AT_EMPTY_PATH) == 0)  // without /proc
      return true;
    if (errno != EEXIST) break;
  }
  const int error_number = errno;
  temp_name_.clear();
  return Fail("cannot name the new copy", error_number);
}

bool ArchiveFile::BeginWrite(std::uint64_t keep_bytes) {
  bool kept = false;
  if (early_.joinable()) {
    // The copy begun at the start serves when it went well; only its length may need mending.
    early_.join();
    if (early_ok_ && early_bytes_ >= keep_bytes) {
      kept = ftruncate(out_fd_, static_cast<off_t>(keep_bytes)) == 0;
    } else if (early_ok_) {
      std::string failure;
      kept = CopyRange(early_bytes_, keep_bytes, &failure);
    }
    if (!kept && ftruncate(out_fd_, 0) != 0) Rollback();
  } else {
    Rollback();
  }
  pending_.clear();
  if (out_fd_ < 0 && !CreateCopy()) return false;
  write_pos_ = out_size_ = kept_bytes_ = 0;
  if (keep_bytes > 0) {
    if (!kept && !CopyStart(keep_bytes, &failure_)) {
      Rollback();
      return false;
    }
    write_pos_ = out_size_ = kept_bytes_ = keep_bytes;
  }
  return true;
}

bool ArchiveFile::Flush() {
  if (pending_.empty()) return true;
  const int error_number = base::WriteAllAt(out_fd_, pending_, pending_at_);
  pending_.clear();
  if (error_number != 0) return Fail("cannot write the new copy", error_number);
  return true;
}

bool ArchiveFile::Write(const void* data, std::uint64_t size) {
  constexpr std::size_t kGather = std::size_t{1} << 20;
  if (!pending_.empty() && pending_at_ + pending_.size() != write_pos_ && !Flush()) return false;
  if (pending_.empty()) pending_at_ = write_pos_;
  if (size >= kGather) {
    if (!Flush()) return false;
    if (const int error_number = base::WriteAllAt(
            out_fd_, std::string_view(static_cast<const char*>(data), size), write_pos_);
        error_number != 0)
      return Fail("cannot write the new copy", error_number);
  } else {
    pending_.append(static_cast<const char*>(data), size);
    if (pending_.size() >= kGather && !Flush()) return false;
  }
  write_pos_ += size;
  out_size_ = std::max(out_size_, write_pos_);
  return true;
}

zip_int64_t ArchiveFile::ReadAt(void* data, std::uint64_t len) {
  constexpr std::size_t kWindow = std::size_t{64} << 10;
  if (len >= kWindow) {
    for (;;) {
      const ssize_t got = pread(fd_, data, len, static_cast<off_t>(read_pos_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        zip_error_set(&error_, ZIP_ER_READ, errno);
        return -1;
      }
      return got;
    }
  }
  if (read_pos_ < cache_at_ || read_pos_ >= cache_at_ + cache_size_) {
    cache_.resize(kWindow);
    cache_at_ = read_pos_;
    cache_size_ = 0;
    for (;;) {
      const ssize_t got = pread(fd_, cache_.data(), kWindow, static_cast<off_t>(read_pos_));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        zip_error_set(&error_, ZIP_ER_READ, errno);
        return -1;
      }
      cache_size_ = static_cast<std::uint64_t>(got);
      break;
    }
  }
  const std::uint64_t available = cache_at_ + cache_size_ - read_pos_;
  const std::uint64_t take = std::min(len, available);
  if (take > 0) std::memcpy(data, cache_.data() + (read_pos_ - cache_at_), take);
  return static_cast<zip_int64_t>(take);
}

bool ArchiveFile::Commit() {
  if (!Flush()) {
    Rollback();
    return false;
  }
  if (verifier_) {
    const std::string refusal = verifier_(out_fd_, kept_bytes_);
    if (!refusal.empty()) {
      Rollback();
      return Fail(refusal, 0);
    }
  }
  if (fd_ >= 0) {
    // Owner first: a change of owner clears the set-id bits that the mode then restores.
    if (fchown(out_fd_, stat_.st_uid, stat_.st_gid) != 0)
      (void)!fchown(out_fd_, static_cast<uid_t>(-1), stat_.st_gid);
    if (fchmod(out_fd_, stat_.st_mode & 07777) != 0) {
      Rollback();
      return Fail("cannot give the new copy the archive's mode", errno);
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(out_fd_, 0666 & ~mask) != 0) {
      Rollback();
      return Fail("cannot set the new archive's mode", errno);
    }
  }
  if (fsync(out_fd_) != 0) {
    const int error_number = errno;
    Rollback();
    return Fail("cannot sync the new copy", error_number);
  }
  if (temp_name_.empty() && !LinkCopy()) {
    Rollback();
    return false;
  }
  if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, name_.c_str()) != 0) {
    const int error_number = errno;
    Rollback();
    return Fail("cannot put the new copy in place", error_number);
  }
  temp_name_.clear();
  close(out_fd_);
  out_fd_ = -1;
  // The rename is done; a directory that cannot be synced still holds the new archive.
  (void)fsync(dir_fd_);
  return true;
}

void ArchiveFile::Rollback() {
  if (early_.joinable()) early_.join();
  pending_.clear();
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
  if (!temp_name_.empty()) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  temp_name_.clear();
}

zip_int64_t ArchiveFile::Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      read_pos_ = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      if (fd_ < 0) return 0;
      const zip_int64_t got = ReadAt(data, len);
      if (got > 0) read_pos_ += static_cast<std::uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (fd_ < 0) {
        zip_error_set(&error_, ZIP_ER_READ, ENOENT);
        return -1;
      }
      zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      st->size = static_cast<zip_uint64_t>(stat_.st_size);
      st->mtime = stat_.st_mtime;
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t at = zip_source_seek_compute_offset(
          read_pos_, static_cast<zip_uint64_t>(fd_ >= 0 ? stat_.st_size : 0), data, len, &error_);
      if (at < 0) return -1;
      read_pos_ = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(read_pos_);
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
      if (!BeginWrite(cmd == ZIP_SOURCE_BEGIN_WRITE ? 0 : len)) {
        zip_error_set(&error_, ZIP_ER_TMPOPEN, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!Write(data, len)) {
        zip_error_set(&error_, ZIP_ER_WRITE, 0);
        return -1;
      }
      return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      if (!Flush()) {
        zip_error_set(&error_, ZIP_ER_WRITE, 0);
        return -1;
      }
      const zip_int64_t at =
          zip_source_seek_compute_offset(write_pos_, out_size_, data, len, &error_);
      if (at < 0) return -1;
      write_pos_ = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(write_pos_);
    case ZIP_SOURCE_COMMIT_WRITE:
      if (!Commit()) {
        zip_error_set(&error_, ZIP_ER_RENAME, 0);
        return -1;
      }
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      Rollback();
      return 0;
    case ZIP_SOURCE_REMOVE:
      // An archive is never deleted, even when no entry is left in it.
      zip_error_set(&error_, ZIP_ER_REMOVE, EPERM);
      return -1;
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE |
             zip_source_make_command_bitmap(ZIP_SOURCE_BEGIN_WRITE_CLONING, ZIP_SOURCE_ACCEPT_EMPTY,
                                            -1);
    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace ruk::ziparchive

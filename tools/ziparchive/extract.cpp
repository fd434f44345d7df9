#include "tools/ziparchive/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/no_follow.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "tools/ziparchive/archive_file.h"
#include "tools/ziparchive/archive_source.h"
#include "tools/ziparchive/bomb_check.h"
#include "tools/ziparchive/entry_name.h"
#include "tools/ziparchive/entry_reader.h"
#include "tools/ziparchive/file_finisher.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/target_directory.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
constexpr zip_uint32_t kDosReadOnly = 0x01;
constexpr std::uint64_t kSpaceMargin = std::uint64_t{32} << 20;
// Files up to this size are read whole and left to the finisher's threads.
constexpr std::uint64_t kSmallFile = std::uint64_t{256} << 10;

// A directory made for a directory entry, given the entry's time once its files are in.
struct MadeDirectory {
  std::vector<std::string> components;
  time_t mtime;
};

// A directory descriptor shared with the files still being finished in it.
using Directory = std::shared_ptr<const base::UniqueFd>;

class Extraction {
 public:
  Extraction(zip_t* archive, int archive_fd, std::shared_ptr<const base::UniqueFd> root,
             const ExtractOptions& options, const std::function<void(const std::string&)>& say,
             std::string archive_name)
      : archive_(archive),
        flags_(archive_fd, archive),
        root_(std::move(root)),
        options_(options),
        say_(say),
        archive_name_(std::move(archive_name)),
        buffer_(std::size_t{1} << 20),
        finisher_([this](const std::string& name, const std::string& reason, bool) {
          Refuse(name, reason);
        }) {
    umask_ = umask(0);
    umask(umask_);
  }

  void LimitTo(std::uint64_t bytes) { remaining_ = bytes; }
  // False when the run must end (a cap reached).
  bool Entry(zip_uint64_t index);
  // Waits for the files still being finished, then gives the directories their times.
  void RestoreDirectoryTimes();
  bool all_done() const { return all_done_; }

 private:
  // Also called from the finisher's threads.
  void Refuse(const std::string& name, const std::string& reason) {
    const std::lock_guard<std::mutex> lock(say_mutex_);
    say_(archive_name_ + ": " + ShownName(name) + ": " + reason);
    all_done_ = false;
  }
  Directory ParentOf(const std::vector<std::string>& components, std::size_t count,
                     std::string* failure);
  bool WriteFile(zip_uint64_t index, const zip_stat_t& st, MadeFile file, std::string* failure,
                 bool* fatal);
  // Reads the entry's `size` bytes into `small_data` when given, else writes them to `fd`.
  bool CopyEntry(EntryReader& entry, std::uint64_t size, int fd, std::vector<char>* small_data,
                 std::string* failure, bool* fatal);
  time_t StoredTime(zip_uint64_t index, const zip_stat_t& st);

  zip_t* archive_;
  EntryFlags flags_;
  Directory root_;
  const ExtractOptions& options_;
  const std::function<void(const std::string&)>& say_;
  std::string archive_name_;
  std::vector<char> buffer_;
  mode_t umask_ = 0;
  std::uint64_t remaining_ = 0;
  bool all_done_ = true;
  std::mutex say_mutex_;
  std::string parent_key_;
  Directory parent_;
  std::vector<MadeDirectory> directories_;
  FileFinisher finisher_;
};

// The directory holding the first `count` components, made where missing; the last one is
// kept open since entries mostly come directory by directory.
Directory Extraction::ParentOf(const std::vector<std::string>& components, std::size_t count,
                               std::string* failure) {
  if (count == 0) return root_;
  std::string key;
  for (std::size_t i = 0; i < count; ++i) key += components[i] + "/";
  if (parent_ && key == parent_key_) return parent_;
  parent_.reset();
  std::size_t reached = 0;
  base::UniqueFd current = base::OpenDirectoryNoFollow(
      root_->Get(), std::span(components).first(count), kMadeWhereMissing, &reached);
  if (!current.Valid()) {
    const int error_number = errno;
    *failure = error_number == ENOTDIR || error_number == ELOOP
                   ? "\"" + ShownName(components[reached]) + "\" is in the way and not a directory"
                   : std::string("cannot make its directory: ") + std::strerror(error_number);
    return nullptr;
  }
  parent_key_ = key;
  parent_ = std::make_shared<const base::UniqueFd>(std::move(current));
  return parent_;
}

time_t Extraction::StoredTime(zip_uint64_t index, const zip_stat_t& st) {
  zip_uint16_t size = 0;
  const zip_uint8_t* field =
      zip_file_extra_field_get_by_id(archive_, index, kExtendedTimestamp, 0, &size, ZIP_FL_CENTRAL);
  if (field != nullptr && size >= 5 && (field[0] & 1) != 0) {
    const std::uint32_t seconds = Le32(reinterpret_cast<const char*>(field + 1));
    return static_cast<time_t>(static_cast<std::int32_t>(seconds));
  }
  return (st.valid & ZIP_STAT_MTIME) ? st.mtime : time(nullptr);
}

// A new file every time: never written through a link, hard or symbolic, found in place.
base::UniqueFd CreateFile(int parent, const std::string& leaf, mode_t mode, std::string* failure) {
  base::UniqueFd fd;
  for (int attempt = 0; attempt < 2 && !fd.Valid(); ++attempt) {
    fd = base::UniqueFd(
        openat(parent, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.Valid() || errno != EEXIST) break;
    struct stat there {};
    if (fstatat(parent, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(there.st_mode)) {
      *failure = "something that is not a regular file is in the way";
      return {};
    }
    unlinkat(parent, leaf.c_str(), 0);
  }
  if (!fd.Valid()) *failure = std::string("cannot create it: ") + std::strerror(errno);
  return fd;
}

bool Extraction::CopyEntry(EntryReader& entry, std::uint64_t size, int fd,
                           std::vector<char>* small_data, std::string* failure, bool* fatal) {
  std::uint64_t written = 0;
  for (;;) {
    // One byte past the size, to see data beyond it.
    const std::uint64_t want = std::min<std::uint64_t>(buffer_.size(), size - written + 1);
    const zip_int64_t got = entry.Read(buffer_.data(), want, failure);
    if (got < 0) return false;
    if (got == 0) break;
    const auto count = static_cast<std::uint64_t>(got);
    if (written + count > size) {
      *failure = "holds more data than its declared size";
      return false;
    }
    const char* data = buffer_.data();
    if (small_data != nullptr) {
      small_data->insert(small_data->end(), data, data + count);
    } else if (const int error_number = base::WriteAll(fd, std::string_view(data, count));
               error_number != 0) {
      *failure = std::string("cannot write it: ") + std::strerror(error_number);
      *fatal = error_number == ENOSPC || error_number == EDQUOT;
      return false;
    }
    written += count;
  }
  if (written != size) {
    *failure = "holds less data than its declared size";
    return false;
  }
  return true;
}

bool Extraction::WriteFile(zip_uint64_t index, const zip_stat_t& st, MadeFile file,
                           std::string* failure, bool* fatal) {
  if (st.size > remaining_) {
    *failure = "would pass the limit on the bytes written";
    *fatal = true;
    return false;
  }
  EntryReader entry(archive_, index, st, flags_.Of(index, st.comp_method));
  if (!entry.Open(failure)) return false;
  base::UniqueFd fd = CreateFile(file.parent->Get(), file.leaf, file.mode, failure);
  if (!fd.Valid()) return false;
  // Made with its mode already, unless the umask took some of it away.
  file.set_mode = (file.mode & ~umask_) != file.mode;
  const bool small = st.size <= kSmallFile;
  FinishJob job;
  if (small) job.data.reserve(st.size);
  const bool copied =
      CopyEntry(entry, st.size, fd.Get(), small ? &job.data : nullptr, failure, fatal);
  if (copied) remaining_ -= st.size;
  if (copied && small) {
    job.fd = std::move(fd);
    job.file = std::move(file);
    finisher_.Add(std::move(job));
    return true;
  }
  return FinishFile(std::move(fd), file, copied, failure);
}

bool Extraction::Entry(zip_uint64_t index) {
  if (finisher_.full()) return false;
  zip_stat_t st;
  if (zip_stat_index(archive_, index, 0, &st) != 0 || st.name == nullptr) {
    Refuse("entry " + std::to_string(index + 1), zip_strerror(archive_));
    return true;
  }
  const std::string name = st.name;
  const char* raw = zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
  EntryPath path = CheckEntryName(name);
  if (path.refusal.empty() && raw != nullptr) path.refusal = CheckEntryName(raw).refusal;
  if (!path.refusal.empty()) {
    Refuse(name, "unsafe name (" + path.refusal + "), not extracted");
    return true;
  }
  zip_uint8_t opsys = ZIP_OPSYS_DEFAULT;
  zip_uint32_t attributes = 0;
  zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes);
  const mode_t unix_mode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
  const mode_t type = unix_mode & S_IFMT;
  if (type == S_IFDIR) path.is_directory = true;
  if (type != 0 && type != S_IFREG && type != S_IFDIR) {
    Refuse(name, type == S_IFLNK ? "symbolic link, not created" : "special file, not created");
    return true;
  }
  if (path.is_directory) {
    if (!options_.keep_directories) return true;
    std::string failure;
    const Directory parent = ParentOf(path.components, path.components.size(), &failure);
    if (!parent)
      Refuse(name, failure);
    else
      directories_.push_back({path.components, StoredTime(index, st)});
    return true;
  }
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    Refuse(name, "encrypted, skipped");
    return true;
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !MethodExtracted(st.comp_method)) {
    Refuse(name, "compression method not supported, skipped");
    return true;
  }
  if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) &&
      ExpandsTooFar(st.size, st.comp_size)) {
    Refuse(name, "expands more than " + std::to_string(kMaxExpansion) +
                     " times (possible zip bomb), not extracted");
    return true;
  }
  if (!options_.keep_directories)
    path.components.erase(path.components.begin(), path.components.end() - 1);
  std::string failure;
  const Directory parent = ParentOf(path.components, path.components.size() - 1, &failure);
  if (!parent) {
    Refuse(name, failure);
    return true;
  }
  mode_t mode = unix_mode & 0777;
  if (mode == 0) mode = 0644;
  if (attributes & kDosReadOnly) mode &= static_cast<mode_t>(~0222);
  bool fatal = false;
  MadeFile file{.parent = parent,
                .leaf = path.components.back(),
                .name = name,
                .mtime = StoredTime(index, st),
                .mode = mode};
  if (!WriteFile(index, st, std::move(file), &failure, &fatal)) {
    Refuse(name, failure);
    return !fatal;
  }
  if (!options_.quiet) {
    const std::lock_guard<std::mutex> lock(say_mutex_);
    say_("  extracting: " + ShownName(name));
  }
  return true;
}

void Extraction::RestoreDirectoryTimes() {
  finisher_.Finish();
  // Last, since every file made in a directory moved its time.
  for (const MadeDirectory& directory : directories_) {
    const base::UniqueFd current = base::OpenDirectoryNoFollow(
        root_->Get(), directory.components, base::NoFollowWalk{.steps = base::DirectoryUse::kList});
    if (!current.Valid()) continue;
    const timespec times[2] = {{directory.mtime, 0}, {directory.mtime, 0}};
    futimens(current.Get(), times);
  }
}

}  // namespace

bool Extract(const std::string& archive_path, const std::string& directory,
             const ExtractOptions& options, const std::function<void(const std::string&)>& say) {
  const std::string shown = ShownName(archive_path);
  ArchiveFile file;
  if (!file.Open(archive_path, false)) {
    say(shown + ": " + file.failure());
    return false;
  }
  zip_source_t* source = file.Source();
  if (source == nullptr) {
    say(shown + ": " + file.failure());
    return false;
  }
  zip_error_t error;
  zip_error_init(&error);
  const ZipArchive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    const int code = zip_error_code_zip(&error);
    say(shown + ": " +
        (code == ZIP_ER_NOZIP    ? std::string("not a ZIP archive")
         : code == ZIP_ER_INCONS ? std::string("damaged or inconsistent archive, not extracted")
                                 : std::string(zip_error_strerror(&error))));
    zip_error_fini(&error);
    zip_source_free(source);
    return false;
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > options.max_entries) {
    say(shown + ": too many entries, not extracted");
    return false;
  }
  // Before anything is made: such an archive is refused whole, as is one whose records
  // cannot be walked here (what is not walked is not shown apart).
  const Layout layout = CheckLayout(file.descriptor(), static_cast<std::uint64_t>(count));
  if (layout != Layout::kSound) {
    say(shown + (layout == Layout::kOverlapping
                     ? ": overlapping entries (possible zip bomb), not extracted"
                     : ": damaged or inconsistent archive, not extracted"));
    return false;
  }
  std::string failure;
  const auto root =
      std::make_shared<const base::UniqueFd>(OpenTargetDirectory(directory, &failure));
  if (!root->Valid()) {
    say(shown + ": cannot extract into " + failure);
    return false;
  }
  std::uint64_t limit = options.max_total_bytes;
  struct statvfs space {};
  if (fstatvfs(root->Get(), &space) == 0) {
    const std::uint64_t free_bytes = std::uint64_t{space.f_bavail} * space.f_frsize;
    const std::uint64_t margin =
        std::min(kSpaceMargin, std::uint64_t{space.f_blocks} * space.f_frsize / 20);
    limit = std::min(limit, free_bytes > margin ? free_bytes - margin : 0);
  }
  bool ok = true;
  {
    Extraction extraction(archive.get(), file.descriptor(), root, options, say, shown);
    extraction.LimitTo(limit);
    bool ended = false;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count) && !ended; ++i)
      ended = !extraction.Entry(i);
    extraction.RestoreDirectoryTimes();
    if (ended) say(shown + ": extraction ended, the rest not extracted");
    ok = extraction.all_done();
  }
  return ok;
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/escaped_exception.h"
#include "base/no_follow.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "tools/ziparchive/archive_file.h"
#include "tools/ziparchive/archive_source.h"
#include "tools/ziparchive/archive_start.h"
#include "tools/ziparchive/bomb_check.h"
#include "tools/ziparchive/byte_buffer.h"
#include "tools/ziparchive/entry_name.h"
#include "tools/ziparchive/entry_reader.h"
#include "tools/ziparchive/extract_walk.h"
#include "tools/ziparchive/file_finisher.h"
#include "tools/ziparchive/libzip_calls.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/taken_names.h"
#include "tools/ziparchive/target_directory.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

constexpr zip_uint16_t kExtendedTimestamp = 0x5455;
constexpr zip_uint32_t kDosReadOnly = 0x01;
constexpr std::uint64_t kSpaceMargin = std::uint64_t{32} << 20;
// Files up to this size are read whole and left to the finisher's threads.
constexpr std::uint64_t kSmallFile = std::uint64_t{256} << 10;
// The size of the reads and writes of a large file, chosen by measurement: 32 KB, 64 KB,
// 128 KB, 256 KB, 512 KB and 1 MB took the same time within the noise on a 200 MB stored entry
// and a 200 MB deflated one, with 256 KB among the least system time; it holds less memory
// than the larger ones.
constexpr std::size_t kWriteSize = std::size_t{256} << 10;

// A directory made for a directory entry, given the entry's time and mode once its files
// are in.
struct MadeDirectory {
  std::vector<std::string> components;
  time_t mtime;
  mode_t mode;  // the stored permissions; 0: none stored, left as made
};

// A directory descriptor shared with the files still being finished in it.
using Directory = std::shared_ptr<const base::UniqueFd>;

// Why a file was not extracted, and whether the run ends with it (the filesystem full, the cap
// on the bytes written reached).
struct FileRefusal : base::Failure {
  bool ends_run = false;
};

// Where the entries' bytes come from: libzip's open archive, or the file read here.
struct EntrySource {
  zip_t* archive = nullptr;
  PositionalReader* stored = nullptr;
};

class Extraction {
 public:
  Extraction(EntrySource source, std::shared_ptr<const base::UniqueFd> root,
             const ExtractOptions& options, const std::function<void(const std::string&)>& say,
             std::string archive_name)
      : source_(source),
        root_(std::move(root)),
        options_(options),
        say_(say),
        archive_name_(std::move(archive_name)),
        buffer_(kWriteSize),
        finisher_([this](const std::string& name, const std::string& reason, bool) {
          Refuse(name, reason);
        }) {
    umask_ = umask(0);
    umask(umask_);
  }

  void LimitTo(std::uint64_t bytes) { remaining_ = bytes; }
  // False when the run must end (a cap reached). `index` is the entry's in libzip's archive.
  bool Entry(const EntryInfo& entry, zip_uint64_t index);
  // Waits for the files still being finished, then gives the directories their times.
  void RestoreDirectories();
  bool all_done() const { return all_done_; }
  // Also called from the finisher's threads.
  void Refuse(const std::string& name, const std::string& reason) {
    const std::lock_guard<std::mutex> lock(say_mutex_);
    say_(archive_name_ + ": " + ShownName(name) + ": " + reason);
    all_done_ = false;
  }

 private:
  // The entry's path and mode, or false when it is refused (and said so).
  bool Place(const EntryInfo& entry, EntryPath* path, mode_t* unix_mode);
  void MakeDirectory(const EntryInfo& entry, const EntryPath& path, mode_t unix_mode);
  // False when the entry cannot be read here (and said so).
  bool Readable(const EntryInfo& entry);
  // False when the run must end.
  bool ExtractFile(const EntryInfo& entry, zip_uint64_t index, EntryPath path, mode_t unix_mode);
  base::Result<Directory> ParentOf(const std::vector<std::string>& components, std::size_t count);
  base::Result<base::UniqueFd> CreateFile(int parent, const std::string& directory,
                                          std::string* leaf, mode_t mode);
  // `file.leaf` may be taken: the leaf the file was made under, or why it was not.
  base::Result<std::string, FileRefusal> WriteFile(const EntryInfo& entry, zip_uint64_t index,
                                                   MadeFile file, const std::string& directory);
  // Reads the entry's `size` bytes into `small_data` when given, else writes them to `fd`.
  base::Result<void, FileRefusal> CopyEntry(EntryReader& entry, std::uint64_t size, int fd,
                                            ByteBuffer* small_data);

  EntrySource source_;
  Directory root_;
  const ExtractOptions& options_;
  const std::function<void(const std::string&)>& say_;
  std::string archive_name_;
  ByteBuffer buffer_;
  mode_t umask_ = 0;
  std::uint64_t remaining_ = 0;
  bool all_done_ = true;
  std::mutex say_mutex_;
  std::string parent_key_;
  Directory parent_;
  std::vector<MadeDirectory> directories_;
  TakenNames taken_;
  FileFinisher finisher_;
};

// The directory holding the first `count` components, made where missing; the last one is
// kept open since entries mostly come directory by directory.
base::Result<Directory> Extraction::ParentOf(const std::vector<std::string>& components,
                                             std::size_t count) {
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
    if (error_number == ENOTDIR || error_number == ELOOP)
      return base::Failure{error_number, "\"" + ShownName(components[reached]) +
                                             "\" is in the way and not a directory"};
    return base::ErrnoFailure(error_number, "cannot make its directory");
  }
  parent_key_ = key;
  parent_ = std::make_shared<const base::UniqueFd>(std::move(current));
  return parent_;
}

// A new file every time: never written through a link, hard or symbolic, found in place. A
// regular file there from before the run is replaced; a name this run made a file under
// already, or anything else in the way, leaves the new file a free name beside it, in `leaf`.
base::Result<base::UniqueFd> Extraction::CreateFile(int parent, const std::string& directory,
                                                    std::string* leaf, mode_t mode) {
  const auto create = [parent, mode](const std::string& name) {
    return base::UniqueFd(
        openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  };
  base::UniqueFd fd = create(*leaf);
  if (!fd.Valid() && errno == EEXIST) {
    struct stat there {};
    if (!taken_.MadeHere(directory, *leaf) &&
        fstatat(parent, leaf->c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(there.st_mode)) {
      unlinkat(parent, leaf->c_str(), 0);
      fd = create(*leaf);
    } else {
      const std::string taken = *leaf;
      do {
        *leaf = taken_.NextFree(directory, taken);
        fd = create(*leaf);
      } while (!fd.Valid() && errno == EEXIST);
    }
  }
  if (!fd.Valid()) return base::ErrnoFailure(errno, "cannot create it");
  taken_.Made(directory, *leaf);
  return fd;
}

base::Result<void, FileRefusal> Extraction::CopyEntry(EntryReader& entry, std::uint64_t size,
                                                      int fd, ByteBuffer* small_data) {
  // A small file's bytes go straight to the end of `small_data`, with room for one more.
  const std::size_t start = small_data != nullptr ? small_data->size() : 0;
  if (small_data != nullptr) small_data->Resize(start + size + 1);
  std::uint64_t written = 0;
  base::Result<void, FileRefusal> copied;
  for (;;) {
    // One byte past the size, to see data beyond it.
    const std::uint64_t want = std::min<std::uint64_t>(buffer_.size(), size - written + 1);
    char* data = small_data != nullptr ? small_data->data() + start + written : buffer_.data();
    base::Result<std::uint64_t> got = entry.Read(data, want);
    if (!got) {
      copied = FileRefusal{std::move(got).failure()};
      break;
    }
    const std::uint64_t count = *got;
    if (count == 0) break;
    if (written + count > size) {
      copied = FileRefusal{{0, "holds more data than its declared size"}};
      break;
    }
    if (small_data == nullptr) {
      if (const int error_number = base::WriteAll(fd, std::string_view(data, count));
          error_number != 0) {
        copied = FileRefusal{base::ErrnoFailure(error_number, "cannot write it"),
                             error_number == ENOSPC || error_number == EDQUOT};
        break;
      }
    }
    written += count;
    base::FaultPoint("PKUNZIP");
  }
  if (copied && written != size)
    copied = FileRefusal{{0, "holds less data than its declared size"}};
  if (small_data != nullptr) small_data->Resize(copied ? start + size : start);
  return copied;
}

base::Result<std::string, FileRefusal> Extraction::WriteFile(const EntryInfo& entry,
                                                             zip_uint64_t index, MadeFile file,
                                                             const std::string& directory) {
  if (entry.size > remaining_)
    return FileRefusal{{0, "would pass the limit on the bytes written"}, true};
  std::optional<EntryReader> reader;
  if (source_.stored != nullptr)
    reader.emplace(*source_.stored, entry);
  else
    reader.emplace(source_.archive, index, entry);
  if (base::Result<void> opened = reader->Open(); !opened)
    return FileRefusal{std::move(opened).failure()};
  base::Result<base::UniqueFd> created =
      CreateFile(file.parent->Get(), directory, &file.leaf, file.mode);
  if (!created) return FileRefusal{std::move(created).failure()};
  base::UniqueFd fd = std::move(created).value();
  std::string made_as = file.leaf;
  // Made with its mode already, unless the umask took some of it away.
  file.set_mode = (file.mode & ~umask_) != file.mode;
  const bool small = entry.size <= kSmallFile;
  base::Result<void, FileRefusal> copied;
  try {
    copied = CopyEntry(*reader, entry.size, fd.Get(), small ? &finisher_.Data() : nullptr);
  } catch (...) {
    // No file left half written by a run that ends here.
    unlinkat(file.parent->Get(), file.leaf.c_str(), 0);
    throw;
  }
  if (!copied) {
    DiscardFile(std::move(fd), file);
    return std::move(copied).failure();
  }
  remaining_ -= entry.size;
  if (small) {
    finisher_.Add(std::move(fd), std::move(file), entry.size);
    return made_as;
  }
  if (base::Result<void> finished = FinishFile(std::move(fd), file); !finished)
    return FileRefusal{std::move(finished).failure()};
  return made_as;
}

bool Extraction::Place(const EntryInfo& entry, EntryPath* path, mode_t* unix_mode) {
  *path = CheckEntryName(entry.name);
  if (path->refusal.empty() && entry.raw_name != entry.name)
    path->refusal = CheckEntryName(entry.raw_name).refusal;
  // libarchive's archives of "." begin with "./": nothing to make, and nothing refused.
  if (path->names_target) return false;
  if (!path->refusal.empty()) {
    Refuse(entry.name, "unsafe name (" + path->refusal + "), not extracted");
    return false;
  }
  *unix_mode = entry.opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(entry.attributes >> 16) : 0;
  const mode_t type = *unix_mode & S_IFMT;
  if (type == S_IFDIR) path->is_directory = true;
  if (type != 0 && type != S_IFREG && type != S_IFDIR) {
    Refuse(entry.name,
           type == S_IFLNK ? "symbolic link, not created" : "special file, not created");
    return false;
  }
  return true;
}

void Extraction::MakeDirectory(const EntryInfo& entry, const EntryPath& path, mode_t unix_mode) {
  if (!options_.keep_directories) return;
  if (const base::Result<Directory> parent = ParentOf(path.components, path.components.size());
      !parent)
    Refuse(entry.name, parent.failure().words);
  else
    // The owner keeps reading and searching it, so that whoever extracted the tree can
    // still walk and remove it.
    directories_.push_back({path.components, entry.mtime,
                            (unix_mode & 0777) == 0 ? 0 : (unix_mode & 0777) | S_IRUSR | S_IXUSR});
}

bool Extraction::Readable(const EntryInfo& entry) {
  if (entry.encrypted) {
    Refuse(entry.name, "encrypted, skipped");
    return false;
  }
  // A walked archive's entries are of methods decoded here or of none libzip decodes.
  if (source_.stored != nullptr ? !MethodDecodedHere(entry.method)
                                : !MethodExtracted(entry.method)) {
    Refuse(entry.name, "compression method not supported, skipped");
    return false;
  }
  if (ExpandsTooFar(entry.size, entry.compressed_size)) {
    Refuse(entry.name, "expands more than " + std::to_string(kMaxExpansion) +
                           " times (possible zip bomb), not extracted");
    return false;
  }
  return true;
}

bool Extraction::ExtractFile(const EntryInfo& entry, zip_uint64_t index, EntryPath path,
                             mode_t unix_mode) {
  if (!options_.keep_directories)
    path.components.erase(path.components.begin(), path.components.end() - 1);
  base::Result<Directory> parent = ParentOf(path.components, path.components.size() - 1);
  if (!parent) {
    Refuse(entry.name, parent.failure().words);
    return true;
  }
  mode_t mode = unix_mode & 0777;
  if (mode == 0) mode = 0644;
  if (entry.attributes & kDosReadOnly) mode &= static_cast<mode_t>(~0222);
  MadeFile file{.parent = std::move(parent).value(),
                .leaf = path.components.back(),
                .name = entry.name,
                .mtime = entry.mtime,
                .mode = mode};
  std::string directory;
  for (std::size_t i = 0; i + 1 < path.components.size(); ++i)
    directory += path.components[i] + "/";
  const base::Result<std::string, FileRefusal> made_as =
      WriteFile(entry, index, std::move(file), directory);
  if (!made_as) {
    Refuse(entry.name, made_as.failure().words);
    return !made_as.failure().ends_run;
  }
  const std::lock_guard<std::mutex> lock(say_mutex_);
  // Said even when quiet: the file is not where its name says.
  if (*made_as != path.components.back())
    say_(archive_name_ + ": " + ShownName(entry.name) + ": name taken, extracted as " +
         ShownName(directory + *made_as));
  else if (!options_.quiet)
    say_("  extracting: " + ShownName(entry.name));
  return true;
}

bool Extraction::Entry(const EntryInfo& entry, zip_uint64_t index) {
  if (finisher_.full()) return false;
  EntryPath path;
  mode_t unix_mode = 0;
  if (!Place(entry, &path, &unix_mode)) return true;
  if (path.is_directory) {
    MakeDirectory(entry, path, unix_mode);
    return true;
  }
  if (!Readable(entry)) return true;
  return ExtractFile(entry, index, std::move(path), unix_mode);
}

void Extraction::RestoreDirectories() {
  finisher_.Finish();
  // Last, since every file made in a directory moved its time, and a directory stored
  // without write permission takes none until its files are in. The deepest first: a
  // directory stored without search permission would keep the walk out of those below it.
  std::vector<const MadeDirectory*> deepest_first;
  for (const MadeDirectory& directory : directories_) deepest_first.push_back(&directory);
  std::stable_sort(deepest_first.begin(), deepest_first.end(),
                   [](const MadeDirectory* a, const MadeDirectory* b) {
                     return a->components.size() > b->components.size();
                   });
  for (const MadeDirectory* directory : deepest_first) {
    const base::UniqueFd current =
        base::OpenDirectoryNoFollow(root_->Get(), directory->components,
                                    base::NoFollowWalk{.steps = base::DirectoryUse::kList});
    if (!current.Valid()) continue;
    const timespec times[2] = {{directory->mtime, 0}, {directory->mtime, 0}};
    futimens(current.Get(), times);
    if (directory->mode != 0) fchmod(current.Get(), directory->mode);
  }
}

// The time libzip's entry was stored with: the central extended timestamp's, else its own.
time_t LibzipTime(zip_t* archive, zip_uint64_t index, const zip_stat_t& st) {
  zip_uint16_t size = 0;
  const zip_uint8_t* field = libzip::zip_file_extra_field_get_by_id(
      archive, index, kExtendedTimestamp, 0, &size, ZIP_FL_CENTRAL);
  if (field != nullptr && size >= 5 && (field[0] & 1) != 0) {
    const std::uint32_t seconds = Le32(reinterpret_cast<const char*>(field + 1));
    return static_cast<time_t>(static_cast<std::int32_t>(seconds));
  }
  return (st.valid & ZIP_STAT_MTIME) ? st.mtime : time(nullptr);
}

// Entry `index` as libzip reads it, or libzip's words for why it cannot.
base::Result<EntryInfo> LibzipEntry(zip_t* archive, zip_uint64_t index, const EntryFlags& flags) {
  zip_stat_t st;
  if (libzip::zip_stat_index(archive, index, 0, &st) != 0 || st.name == nullptr)
    return base::Failure{0, libzip::zip_strerror(archive)};
  EntryInfo entry;
  // libzip gives every field of an entry read from an archive.
  entry.name = st.name;
  const char* raw = libzip::zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  entry.raw_name = raw != nullptr ? raw : st.name;
  entry.method = static_cast<std::uint16_t>(st.comp_method);
  entry.flags = flags.Of(index, entry.method);
  entry.encrypted =
      (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  entry.size = st.size;
  entry.compressed_size = st.comp_size;
  entry.crc = st.crc;
  entry.opsys = ZIP_OPSYS_DEFAULT;
  entry.attributes = 0;
  libzip::zip_file_get_external_attributes(archive, index, 0, &entry.opsys, &entry.attributes);
  entry.mtime = LibzipTime(archive, index, st);
  return entry;
}

// The bytes extraction may write into `root`: the cap, and what the filesystem has free
// beyond a margin.
std::uint64_t WriteLimit(const base::UniqueFd& root, const ExtractOptions& options) {
  std::uint64_t limit = options.max_total_bytes;
  struct statvfs space {};
  if (fstatvfs(root.Get(), &space) == 0) {
    const std::uint64_t free_bytes = std::uint64_t{space.f_bavail} * space.f_frsize;
    const std::uint64_t margin =
        std::min(kSpaceMargin, std::uint64_t{space.f_blocks} * space.f_frsize / 20);
    limit = std::min(limit, free_bytes > margin ? free_bytes - margin : 0);
  }
  return limit;
}

// The target directory opened, or null when it cannot be (and said so).
std::shared_ptr<const base::UniqueFd> OpenRoot(const std::string& directory,
                                               const std::string& shown,
                                               const std::function<void(const std::string&)>& say) {
  base::Result<base::UniqueFd> root = OpenTargetDirectory(directory);
  if (root) return std::make_shared<const base::UniqueFd>(std::move(root).value());
  say(shown + ": cannot extract into " + root.failure().words);
  return nullptr;
}

// Every entry through `next`, which gives the next one (or false after the last).
bool RunExtraction(EntrySource source, const std::string& directory, const ExtractOptions& options,
                   const std::function<void(const std::string&)>& say, const std::string& shown,
                   const std::function<bool(Extraction&, bool* ended)>& next) {
  const auto root = OpenRoot(directory, shown, say);
  if (!root) return false;
  Extraction extraction(source, root, options, say, shown);
  extraction.LimitTo(WriteLimit(*root, options));
  bool ended = false;
  while (!ended && next(extraction, &ended)) {
  }
  extraction.RestoreDirectories();
  if (ended) say(shown + ": extraction ended, the rest not extracted");
  return extraction.all_done();
}

// The archive walked here, entry by entry.
bool ExtractWalked(ExtractWalk& walk, const std::string& directory, const ExtractOptions& options,
                   const std::function<void(const std::string&)>& say, const std::string& shown) {
  std::uint64_t given = 0;
  bool lost = false;
  EntryInfo entry;
  const bool ok = RunExtraction(EntrySource{.stored = &walk.file()}, directory, options, say, shown,
                                [&](Extraction& extraction, bool* ended) {
                                  if (given == walk.entries()) return false;
                                  if (!walk.Next(&entry)) {
                                    lost = true;
                                    return false;
                                  }
                                  ++given;
                                  *ended = !extraction.Entry(entry, 0);
                                  return true;
                                });
  if (lost) say(shown + ": the archive changed while it was read, the rest not extracted");
  return ok && !lost;
}

// The archive opened by libzip after its consistency check; null when it cannot be (and said
// so). libzip refuses a name given twice only after the check has passed, so such an archive
// is opened again without it: every entry of a repeated name is extracted. So is one the check
// refuses that other readers extract whole: libarchive's local headers that give the size
// before a data descriptor, Info-ZIP's Zip64 fields where no size needs them. Either is read
// as its directory says once the layout check finds every entry apart; each entry's size and
// CRC are checked as it is extracted.
ZipArchive OpenChecked(ArchiveFile& file, std::uint64_t base,
                       const std::function<void(const std::string&)>& say,
                       const std::string& shown) {
  file.set_start(base);
  const base::Result<zip_source_t*> source = MakeSource(file);
  if (!source) {
    say(shown + ": " + source.failure().words);
    return ZipArchive(nullptr);
  }
  zip_error_t error;
  libzip::zip_error_init(&error);
  ZipArchive archive =
      OpenArchive(*source, ZIP_RDONLY | ZIP_CHECKCONS, &error, Reopened::kForAnyInconsistency);
  if (!archive) {
    const int code = libzip::zip_error_code_zip(&error);
    say(shown + ": " +
        (code == ZIP_ER_NOZIP    ? std::string("not a ZIP archive")
         : code == ZIP_ER_INCONS ? std::string("damaged or inconsistent archive, not extracted")
                                 : std::string(libzip::zip_error_strerror(&error))));
  }
  libzip::zip_error_fini(&error);
  return archive;
}

// The archive from `base` through libzip, whose consistency check judges it first.
bool ExtractThroughLibzip(ArchiveFile& file, std::uint64_t base, const std::string& directory,
                          const ExtractOptions& options,
                          const std::function<void(const std::string&)>& say,
                          const std::string& shown) {
  const ZipArchive archive = OpenChecked(file, base, say, shown);
  if (!archive) return false;
  const zip_int64_t count = libzip::zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > options.max_entries) {
    say(shown + ": too many entries, not extracted");
    return false;
  }
  // Before anything is made: such an archive is refused whole, as is one whose records
  // cannot be walked here (what is not walked is not shown apart).
  const Layout layout = CheckLayout(file.descriptor(), static_cast<std::uint64_t>(count), base);
  if (layout != Layout::kSound) {
    say(shown + (layout == Layout::kOverlapping
                     ? ": overlapping entries (possible zip bomb), not extracted"
                     : ": damaged or inconsistent archive, not extracted"));
    return false;
  }
  const EntryFlags flags(file.descriptor(), archive.get(), base);
  zip_uint64_t index = 0;
  return RunExtraction(
      EntrySource{.archive = archive.get()}, directory, options, say, shown,
      [&](Extraction& extraction, bool* ended) {
        if (index >= static_cast<zip_uint64_t>(count)) return false;
        if (const base::Result<EntryInfo> entry = LibzipEntry(archive.get(), index, flags))
          *ended = !extraction.Entry(*entry, index);
        else
          extraction.Refuse("entry " + std::to_string(index + 1), entry.failure().words);
        ++index;
        return true;
      });
}

}  // namespace

bool Extract(const std::string& archive_path, const std::string& directory,
             const ExtractOptions& options, const std::function<void(const std::string&)>& say) {
  const std::string shown = ShownName(archive_path);
  ArchiveFile file;
  if (const base::Result<void> opened = file.Open(archive_path, false); !opened) {
    say(shown + ": " + opened.failure().words);
    return false;
  }
  // Bytes put before the archive without its offsets adjusted (a stub concatenated with it)
  // are read past, as other readers do, and said: every offset counts from the archive's
  // start, so every check below judges it as if they were not there.
  const std::uint64_t base = UnadjustedPrefix(file.descriptor());
  if (base != 0)
    say(shown + ": " + std::to_string(base) +
        " bytes before the archive that its offsets leave out, read past them");
  // A plain archive is walked here, in memory that does not grow with its entries.
  ExtractWalk walk(file.descriptor(), base);
  switch (options.walk_plain_archives ? walk.Judge(options.max_entries)
                                      : ExtractWalk::Verdict::kLibzip) {
    case ExtractWalk::Verdict::kWalked:
      return ExtractWalked(walk, directory, options, say, shown);
    case ExtractWalk::Verdict::kTooMany:
      say(shown + ": too many entries, not extracted");
      return false;
    case ExtractWalk::Verdict::kNoEnd:
      say(shown + ": not a ZIP archive");
      return false;
    case ExtractWalk::Verdict::kLibzip:
      break;
  }
  return ExtractThroughLibzip(file, base, directory, options, say, shown);
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/archive_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/escaped_exception.h"
#include "base/unique_fd.h"
#include "tools/ziparchive/added_file.h"
#include "tools/ziparchive/archive_file.h"
#include "tools/ziparchive/archive_source.h"
#include "tools/ziparchive/archive_start.h"
#include "tools/ziparchive/copy_check.h"
#include "tools/ziparchive/libzip_calls.h"
#include "tools/ziparchive/new_entry.h"
#include "tools/ziparchive/original_check.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

base::Failure ZipFailure(zip_error_t* error) {
  if (libzip::zip_error_code_zip(error) == ZIP_ER_NOZIP) return {0, "not a ZIP archive"};
  if (libzip::zip_error_code_zip(error) == ZIP_ER_INCONS)
    return {0, "damaged or inconsistent archive"};
  // libzip cannot rewrite an archive that names an entry twice.
  if (libzip::zip_error_code_zip(error) == ZIP_ER_EXISTS)
    return {0, "an entry's name is given twice"};
  return {0, libzip::zip_error_strerror(error)};
}

// Opens the archive for changing and checks it here, or says why it cannot be changed. The
// copy of its entries begins as soon as the directory is read.
base::Result<CheckedOriginal> OpenAndCheck(ArchiveFile& file, const std::string& path,
                                           bool may_create) {
  if (base::Result<void> opened = file.Open(path, may_create); !opened)
    return std::move(opened).failure();
  if (base::Result<void> writable = file.CheckWritable(); !writable)
    return std::move(writable).failure();
  if (!file.exists()) return CheckedOriginal{};
  // Bytes put before the archive without its offsets adjusted (a stub concatenated with it)
  // stay as they are before the new copy, and its offsets as they were: the archive is read,
  // checked and written from its own start.
  file.set_start(UnambiguousPrefix(file.descriptor()));
  PositionalReader reader(file.descriptor(), file.start());
  CheckedOriginal checked =
      CheckOriginal(reader, file.archive_size(),
                    [&file](std::uint64_t entries_end) { file.StartCopy(entries_end); });
  if (checked.verdict == CheckedOriginal::Verdict::kDamaged) return std::move(checked.failure);
  return checked;
}

// The archive opened by libzip, trusting the check made here when it was sound and its own
// consistency check otherwise, or why it cannot be.
base::Result<ZipArchive> OpenForUpdate(ArchiveFile& file, const CheckedOriginal& checked) {
  if (!file.copy_started()) file.StartCopy();
  base::Result<zip_source_t*> source = MakeSource(file);
  if (!source) return std::move(source).failure();
  zip_error_t error;
  libzip::zip_error_init(&error);
  const bool checked_here = checked.verdict == CheckedOriginal::Verdict::kSound;
  const int flags = (checked_here ? 0 : ZIP_CHECKCONS) | (file.exists() ? 0 : ZIP_CREATE);
  ZipArchive archive = OpenArchive(*source, flags, &error);
  base::Result<ZipArchive> opened =
      archive ? base::Result<ZipArchive>(std::move(archive)) : ZipFailure(&error);
  libzip::zip_error_fini(&error);
  return opened;
}

// The names the rewritten archive must still hold, exactly as stored.
std::vector<std::string> KeptNames(zip_t* archive) {
  std::vector<std::string> names;
  const zip_int64_t count = libzip::zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = libzip::zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

std::string Comment(zip_t* archive, zip_flags_t flags) {
  int size = 0;
  const char* comment = libzip::zip_get_archive_comment(archive, &size, flags | ZIP_FL_ENC_RAW);
  return comment != nullptr && size > 0 ? std::string(comment, static_cast<std::size_t>(size))
                                        : std::string();
}

// The full check of a copy the quick one cannot show sound. One that libzip's consistency check
// refuses is still taken where the check of an original made here finds it sound and holding
// every name: libzip refuses the copies it writes behind local headers it keeps as they are
// when those carry Zip64 fields no size needs (a version raised by such a field alone).
base::Result<void> CheckCopy(int fd, std::uint64_t base, const std::vector<std::string>& names) {
  base::Result<void> refusal = CheckCopyInFull(fd, names, base);
  if (refusal) return refusal;
  PositionalReader reader(fd, base);
  const std::optional<std::uint64_t> size = reader.FileSize();
  if (!size) return refusal;
  const CheckedOriginal copy = CheckOriginal(reader, *size, nullptr);
  if (copy.verdict != CheckedOriginal::Verdict::kSound) return refusal;
  std::unordered_set<std::string_view> present;
  for (std::size_t i = 0; i < copy.directory.count(); ++i)
    present.insert(copy.directory.View(i).name());
  for (const std::string& name : names)
    if (!present.contains(name)) return refusal;
  return {};
}

// What was changed, for checking the copy against the original's directory.
struct Changes {
  std::vector<bool> replaced;
  std::vector<std::string> added;
};

// The copy is first compared with the original record by record, which shows most copies
// sound at once; only one that differs otherwise is read back in full.
base::Result<void> Close(ZipArchive archive, ArchiveFile& file, Changes changes) {
  struct Check {
    StoredDirectory original;
    Rewrite rewrite;
    std::vector<std::string> names;
  };
  auto check = std::make_shared<Check>();
  check->names = KeptNames(archive.get());
  if (file.exists())
    check->original = ReadStoredDirectory(file.descriptor(),
                                          Comment(archive.get(), ZIP_FL_UNCHANGED), file.start());
  check->rewrite.comment = Comment(archive.get(), 0);
  check->rewrite.original = &check->original;
  check->rewrite.replaced = std::move(changes.replaced);
  check->rewrite.replaced.resize(check->original.count());
  check->rewrite.added = std::move(changes.added);
  check->rewrite.base = file.start();
  file.set_verifier([check](int fd, std::uint64_t kept_bytes) -> base::Result<void> {
    if (CopyMatchesOriginal(fd, kept_bytes, check->rewrite)) return {};
    return CheckCopy(fd, check->rewrite.base, check->names);
  });
  if (libzip::zip_close(archive.get()) == 0) {
    (void)archive.release();  // closed and freed by libzip
    return {};
  }
  // What failed in the file libzip wrote through says more than libzip's own words.
  if (file.last_failure().words.empty())
    return base::Failure{0, libzip::zip_strerror(archive.get())};
  return file.last_failure();
}

std::string BaseName(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A source over a regular file named on the command line (see OpenAddedFile).
base::Result<zip_source_t*> FileSource(zip_t* archive, const std::string& path) {
  base::Result<base::UniqueFd> fd = OpenAddedFile(path);
  if (!fd) return std::move(fd).failure();
  FILE* stream = fdopen(fd->Get(), "rb");
  if (stream == nullptr) {
    const int error_number = errno;
    return base::Failure{error_number, ShownName(path) + ": " + std::strerror(error_number)};
  }
  (void)fd->Release();  // the stream's now
  zip_source_t* source = libzip::zip_source_filep(archive, stream, 0, -1);
  if (source == nullptr) {
    fclose(stream);
    return base::Failure{0, ShownName(path) + ": " + libzip::zip_strerror(archive)};
  }
  return source;
}

// The new copy is the archive's first `keep_bytes`, then `tail`, checked by `verifier`
// before it replaces the archive.
base::Result<void> SpliceTail(ArchiveFile& file, std::uint64_t keep_bytes,
                              std::initializer_list<std::string_view> tail,
                              ArchiveFile::Verifier verifier) {
  file.set_verifier(std::move(verifier));
  base::Result<void> done = file.BeginWrite(keep_bytes);
  for (const std::string_view piece : tail) {
    if (done) done = file.Write(piece.data(), piece.size());
    base::FaultPoint("PKZIP");
  }
  if (done) done = file.Commit();
  file.set_verifier(nullptr);
  return done;
}

// A new comment leaves the entries and their directory as stored: the copy is the archive up
// to its end record's comment, then the new one (libzip would write the directory anew). True
// when done; false leaves the archive to libzip, which also tells any failure again.
bool SetCommentInPlace(const StoredDirectory& original, const std::string& old_comment,
                       ArchiveFile& file, const std::string& comment) {
  if (!original.found) return false;
  if (old_comment == comment) return true;
  Rewrite rewrite;
  rewrite.original = &original;
  rewrite.replaced.assign(original.count(), false);
  rewrite.comment = comment;
  rewrite.base = file.start();
  char length[2];
  PutLe16(length, static_cast<std::uint16_t>(comment.size()));
  // A failure here is told again by libzip, which takes the archive over.
  return SpliceTail(file, original.end_record() + EndRecord::kCommentSizeAt,
                    {std::string_view(length, 2), comment},
                    [&rewrite, &original](int fd, std::uint64_t) -> base::Result<void> {
                      if (CopyMatchesOriginal(fd, original.offset, rewrite)) return {};
                      return base::Failure{0, "not as stored"};
                    })
      .ok();
}

// The comment set in place on an archive libzip has opened and checked.
bool SetCommentInPlace(ZipArchive& archive, ArchiveFile& file, const std::string& comment) {
  const std::string old_comment = Comment(archive.get(), ZIP_FL_UNCHANGED);
  const StoredDirectory original =
      ReadStoredDirectory(file.descriptor(), old_comment, file.start());
  if (original.count() !=
          static_cast<std::uint64_t>(libzip::zip_get_num_entries(archive.get(), 0)) ||
      !SetCommentInPlace(original, old_comment, file, comment))
    return false;
  archive.reset();
  return true;
}

bool PlainName(const std::string& name) {
  for (const char c : name)
    if (c < 0x20 || c > 0x7e) return false;
  return !name.empty() && name != "." && name != "..";
}

// The common stamp, one small file new to an archive without Zip64: the copy is the archive up
// to its directory, the new entry, the directory as stored, the entry's record and a new end
// record (libzip would parse and write every record anew). True when done; false leaves the
// archive to libzip, which also tells any failure again.
// The archive as stored, as the stamp in place needs it: its directory, its comment, whether
// it holds a name, and every name it holds (for the full check only).
struct StoredArchive {
  const StoredDirectory* directory;
  std::string comment;
  std::function<bool(const std::string&)> holds;
  std::function<std::vector<std::string>()> names;
};

bool AppendInPlace(const StoredArchive& stored, ArchiveFile& file, const std::string& path,
                   const std::string& entry_name) {
  constexpr off_t kSmall = 1 << 20;
  struct stat st {};
  if (!file.exists() || !PlainName(entry_name) || lstat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size > kSmall || stored.holds(entry_name))
    return false;
  const std::string& comment = stored.comment;
  const StoredDirectory& original = *stored.directory;
  const std::uint64_t count = original.count();
  if (!original.found || count + 1 >= 0xffff) return false;
  base::Result<NewEntry> made = MakeNewEntry(entry_name, path, kSmall);
  if (!made) return false;
  NewEntry& entry = *made;
  const std::uint64_t directory_at = original.offset + entry.local.size();
  const std::uint64_t directory_size = original.bytes.size() + entry.central.size();
  if (directory_at + directory_size >= 0xffffffff) return false;
  PutLe32(&entry.central[CentralRecord::kLocalOffsetAt],
          static_cast<std::uint32_t>(original.offset));
  const std::string end = EndRecordBytes(count + 1, static_cast<std::uint32_t>(directory_size),
                                         static_cast<std::uint32_t>(directory_at), comment);

  Rewrite rewrite;
  rewrite.original = &original;
  rewrite.replaced.assign(original.count(), false);
  rewrite.added = {entry_name};
  rewrite.comment = comment;
  rewrite.base = file.start();
  // The names are gathered only for a copy the quick check cannot show sound.
  // A failure here is told again by libzip, which takes the archive over.
  return SpliceTail(file, original.offset, {entry.local, original.bytes, entry.central, end},
                    [&rewrite, &stored, &entry_name](
                        int fd, std::uint64_t kept_bytes) -> base::Result<void> {
                      if (CopyMatchesOriginal(fd, kept_bytes, rewrite)) return {};
                      std::vector<std::string> names = stored.names();
                      names.push_back(entry_name);
                      return CheckCopy(fd, rewrite.base, names);
                    })
      .ok();
}

// The stamp in place on an archive checked here.
bool AppendInPlace(const CheckedOriginal& checked, ArchiveFile& file, const std::string& path,
                   const std::string& entry_name) {
  const StoredDirectory& directory = checked.directory;
  StoredArchive stored{&directory, checked.comment, nullptr, nullptr};
  stored.holds = [&directory](const std::string& name) {
    for (std::size_t i = 0; i < directory.count(); ++i)
      if (directory.View(i).name() == name) return true;
    return false;
  };
  stored.names = [&directory] {
    std::vector<std::string> names;
    names.reserve(directory.count());
    for (std::size_t i = 0; i < directory.count(); ++i)
      names.emplace_back(directory.View(i).name());
    return names;
  };
  return AppendInPlace(stored, file, path, entry_name);
}

// The stamp in place on an archive libzip has opened and checked.
bool AppendInPlace(ZipArchive& archive, ArchiveFile& file, const std::string& path,
                   const std::string& entry_name) {
  if (!file.exists()) return false;
  const std::string comment = Comment(archive.get(), ZIP_FL_UNCHANGED);
  const StoredDirectory original = ReadStoredDirectory(file.descriptor(), comment, file.start());
  if (original.count() != static_cast<std::uint64_t>(libzip::zip_get_num_entries(archive.get(), 0)))
    return false;
  zip_t* const kept = archive.get();
  StoredArchive stored{&original, comment, nullptr, nullptr};
  stored.holds = [kept](const std::string& name) {
    return libzip::zip_name_locate(kept, name.c_str(), 0) >= 0;
  };
  stored.names = [kept] { return KeptNames(kept); };
  if (!AppendInPlace(stored, file, path, entry_name)) return false;
  archive.reset();
  return true;
}

}  // namespace

base::Result<void> AddFiles(const std::string& path, const std::vector<std::string>& files,
                            AddWay way, AddWay* used) {
  ArchiveFile file;
  base::Result<CheckedOriginal> opened = OpenAndCheck(file, path, true);
  if (!opened) return std::move(opened).failure();
  const CheckedOriginal& checked = *opened;
  const bool sound = checked.verdict == CheckedOriginal::Verdict::kSound;
  const bool quickest = way == AddWay::kQuickest && files.size() == 1;
  bool appended = quickest && sound && AppendInPlace(checked, file, files[0], BaseName(files[0]));
  ZipArchive archive;
  if (!appended) {
    base::Result<ZipArchive> updated = OpenForUpdate(file, checked);
    if (!updated) return std::move(updated).failure();
    archive = std::move(updated).value();
    appended = quickest && !sound && AppendInPlace(archive, file, files[0], BaseName(files[0]));
  }
  if (used != nullptr) *used = appended ? AddWay::kQuickest : AddWay::kRewrite;
  if (appended) return {};
  const auto original_count =
      static_cast<zip_uint64_t>(libzip::zip_get_num_entries(archive.get(), 0));
  Changes changes;
  changes.replaced.assign(original_count, false);
  for (const std::string& name : files) {
    const std::string entry = BaseName(name);
    if (entry.empty() || entry == "." || entry == ".." || entry == "/")
      return base::Failure{0, ShownName(name) + ": not a file name"};
    base::Result<zip_source_t*> source = FileSource(archive.get(), name);
    if (!source) return std::move(source).failure();
    const zip_int64_t index = libzip::zip_file_add(archive.get(), entry.c_str(), *source,
                                                   ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      base::Failure failure{0, ShownName(name) + ": " + libzip::zip_strerror(archive.get())};
      libzip::zip_source_free(*source);
      return failure;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (at < original_count)
      changes.replaced[at] = true;
    else if (at - original_count < changes.added.size())
      changes.added[at - original_count] = entry;
    else
      changes.added.push_back(entry);
  }
  return Close(std::move(archive), file, std::move(changes));
}

base::Result<void> SetComment(const std::string& path, const std::string& comment) {
  ArchiveFile file;
  base::Result<CheckedOriginal> opened = OpenAndCheck(file, path, false);
  if (!opened) return std::move(opened).failure();
  const CheckedOriginal& checked = *opened;
  if (checked.verdict == CheckedOriginal::Verdict::kSound) {
    if (checked.directory.count() == 0) {
      // An archive without entries keeps only its end record.
      if (checked.comment == comment) return {};
      return SpliceTail(file, 0, {EndRecordBytes(0, 0, 0, comment)}, nullptr);
    }
    if (SetCommentInPlace(checked.directory, checked.comment, file, comment)) return {};
  }
  base::Result<ZipArchive> updated = OpenForUpdate(file, checked);
  if (!updated) return std::move(updated).failure();
  ZipArchive archive = std::move(updated).value();
  if (libzip::zip_get_num_entries(archive.get(), 0) == 0) {
    // libzip would delete an archive left without entries; its end record is written here.
    int old_size = 0;
    const char* old = libzip::zip_get_archive_comment(archive.get(), &old_size, ZIP_FL_ENC_RAW);
    const bool same = old_size >= 0 && static_cast<std::size_t>(old_size) == comment.size() &&
                      (comment.empty() || std::memcmp(old, comment.data(), comment.size()) == 0);
    archive.reset();
    if (same) return {};
    return SpliceTail(file, 0, {EndRecordBytes(0, 0, 0, comment)}, nullptr);
  }
  if (SetCommentInPlace(archive, file, comment)) return {};
  const zip_uint16_t size = static_cast<zip_uint16_t>(comment.size());
  if (libzip::zip_set_archive_comment(archive.get(), comment.empty() ? nullptr : comment.data(),
                                      size) != 0)
    return base::Failure{0, libzip::zip_strerror(archive.get())};
  return Close(std::move(archive), file, Changes{});
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/archive_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "tools/ziparchive/added_file.h"
#include "tools/ziparchive/archive_file.h"
#include "tools/ziparchive/copy_check.h"
#include "tools/ziparchive/header_agreement.h"
#include "tools/ziparchive/shown_name.h"

namespace ruk::ziparchive {
namespace {

std::string ZipFailure(zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_NOZIP) return "not a ZIP archive";
  if (zip_error_code_zip(error) == ZIP_ER_INCONS) return "damaged or inconsistent archive";
  return zip_error_strerror(error);
}

// Opens the archive for changing; nullptr with `failure` set when it cannot be.
zip_t* OpenForUpdate(ArchiveFile& file, const std::string& path, bool may_create,
                     std::string* failure) {
  if (!file.Open(path, may_create) || !file.CheckWritable()) {
    *failure = file.failure();
    return nullptr;
  }
  file.StartCopy();
  zip_source_t* source = file.Source();
  if (source == nullptr) {
    *failure = file.failure();
    return nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  const int flags = ZIP_CHECKCONS | (file.exists() ? 0 : ZIP_CREATE);
  zip_t* archive = zip_open_from_source(source, flags, &error);
  if (archive == nullptr) {
    *failure = ZipFailure(&error);
    zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

// The names the rewritten archive must still hold, exactly as stored.
std::vector<std::string> KeptNames(zip_t* archive) {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name != nullptr) names.emplace_back(name);
  }
  return names;
}

// A copy is only put in place when it reads back as a consistent archive holding every entry
// under its stored name: some damaged archives would otherwise come out with shifted entries,
// and names libzip re-encodes would no longer match their local headers.
std::string CheckInFull(int fd, const std::vector<std::string>& names) {
  std::unordered_set<std::string> present;
  bool walked = false;
  const std::string refusal = CheckHeadersAgree(fd, &present, &walked);
  if (!refusal.empty()) return refusal;
  // libzip's own consistency check too: some entries it copies come out unreadable to it.
  {
    const int copy = dup(fd);
    if (copy < 0) return std::string("cannot check the new copy: ") + std::strerror(errno);
    ArchiveFile reader;
    zip_source_t* source = reader.Adopt(copy) ? reader.Source() : nullptr;
    if (source == nullptr) return "cannot check the new copy: " + reader.failure();
    zip_error_t error;
    zip_error_init(&error);
    zip_t* written = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    zip_error_fini(&error);
    if (written == nullptr) {
      zip_source_free(source);
      return "the new copy would not be a sound archive (the archive is damaged)";
    }
    const zip_int64_t count = walked ? 0 : zip_get_num_entries(written, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(written, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
      if (name != nullptr) present.insert(name);
    }
    zip_discard(written);
  }
  for (const std::string& name : names) {
    if (!present.contains(name))
      return "an entry's name (" + ShownName(name) + ") cannot be kept as it is stored";
  }
  return "";
}

std::string Comment(zip_t* archive, zip_flags_t flags) {
  int size = 0;
  const char* comment = zip_get_archive_comment(archive, &size, flags | ZIP_FL_ENC_RAW);
  return comment != nullptr && size > 0 ? std::string(comment, static_cast<std::size_t>(size))
                                        : std::string();
}

// What was changed, for checking the copy against the original's directory.
struct Changes {
  std::vector<bool> replaced;
  std::vector<std::string> added;
};

// The copy is first compared with the original record by record, which shows most copies
// sound at once; only one that differs otherwise is read back in full.
std::string Close(zip_t* archive, ArchiveFile& file, Changes changes) {
  struct Check {
    StoredDirectory original;
    Rewrite rewrite;
    std::vector<std::string> names;
  };
  auto check = std::make_shared<Check>();
  check->names = KeptNames(archive);
  if (file.exists())
    check->original = ReadStoredDirectory(file.descriptor(), Comment(archive, ZIP_FL_UNCHANGED));
  check->rewrite.comment = Comment(archive, 0);
  check->rewrite.original = &check->original;
  check->rewrite.replaced = std::move(changes.replaced);
  check->rewrite.replaced.resize(check->original.count());
  check->rewrite.added = std::move(changes.added);
  file.set_verifier([check](int fd, std::uint64_t kept_bytes) {
    if (CopyMatchesOriginal(fd, kept_bytes, check->rewrite)) return std::string();
    return CheckInFull(fd, check->names);
  });
  if (zip_close(archive) == 0) return "";
  std::string reason = file.failure().empty() ? zip_strerror(archive) : file.failure();
  zip_discard(archive);
  return reason;
}

std::string BaseName(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A source over a regular file named on the command line (see OpenAddedFile).
zip_source_t* FileSource(zip_t* archive, const std::string& path, std::string* failure) {
  const int fd = OpenAddedFile(path, failure);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) {
    close(fd);
    *failure = ShownName(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  zip_source_t* source = zip_source_filep(archive, stream, 0, -1);
  if (source == nullptr) {
    fclose(stream);
    *failure = ShownName(path) + ": " + zip_strerror(archive);
  }
  return source;
}

// The end record of an archive without entries, holding `comment`.
std::string EmptyArchive(const std::string& comment) {
  std::string record = std::string("PK\x05\x06", 4) + std::string(16, '\0');
  record += static_cast<char>(comment.size() & 0xff);
  record += static_cast<char>(comment.size() >> 8);
  return record + comment;
}

// A new comment leaves the entries and their directory as stored: the copy is the archive up
// to its end record's comment, then the new one (libzip would write the directory anew). True
// when done; false leaves the archive to libzip, which also tells any failure again.
bool SetCommentInPlace(zip_t* archive, ArchiveFile& file, const std::string& comment) {
  const std::string old_comment = Comment(archive, ZIP_FL_UNCHANGED);
  const StoredDirectory original = ReadStoredDirectory(file.descriptor(), old_comment);
  if (!original.found ||
      original.count() != static_cast<std::uint64_t>(zip_get_num_entries(archive, 0)))
    return false;
  if (old_comment == comment) {
    zip_discard(archive);
    return true;
  }
  Rewrite rewrite;
  rewrite.original = &original;
  rewrite.replaced.assign(original.count(), false);
  rewrite.comment = comment;
  file.set_verifier([&rewrite, &original](int fd, std::uint64_t) {
    return CopyMatchesOriginal(fd, original.offset, rewrite) ? std::string()
                                                             : std::string("not as stored");
  });
  const char length[2] = {static_cast<char>(comment.size() & 0xff),
                          static_cast<char>(comment.size() >> 8)};
  const bool done = file.BeginWrite(original.end_record() + 20) && file.Write(length, 2) &&
                    file.Write(comment.data(), comment.size()) && file.Commit();
  file.set_verifier(nullptr);
  if (done) zip_discard(archive);
  return done;
}

// One new entry's bytes as libzip writes them: its local header with the data, and its
// central record (local header offset zero).
struct NewEntry {
  std::string local;
  std::string central;
};

std::uint32_t Get(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

void Put(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xff);
}

// The entry libzip writes for `path` under `name`, taken from an archive of it alone made in
// memory: the same header, time, attributes and data as in a rewrite of the whole archive.
bool WriteAlone(const std::string& name, const std::string& path, NewEntry* entry) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (buffer == nullptr) return false;
  zip_error_init(&error);
  zip_t* alone = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  if (alone == nullptr) {
    zip_source_free(buffer);
    return false;
  }
  zip_source_keep(buffer);  // read after the archive is closed
  std::string failure;
  zip_source_t* source = FileSource(alone, path, &failure);
  bool written = false;
  if (source != nullptr &&
      zip_file_add(alone, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0)
    zip_source_free(source);
  else if (source != nullptr)
    written = zip_close(alone) == 0;
  if (!written) zip_discard(alone);
  std::string bytes;
  zip_stat_t st;
  if (written && zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0 &&
      zip_source_open(buffer) == 0) {
    bytes.resize(st.size);
    written = zip_source_read(buffer, bytes.data(), st.size) == static_cast<zip_int64_t>(st.size);
    zip_source_close(buffer);
  } else {
    written = false;
  }
  zip_source_free(buffer);
  constexpr std::size_t kEnd = 22;
  if (!written || bytes.size() < kEnd || bytes.compare(bytes.size() - kEnd, 4, "PK\x05\x06") != 0)
    return false;
  const std::size_t at = bytes.size() - kEnd;
  const std::uint32_t size = Get(bytes, at + 12, 4);
  const std::uint32_t offset = Get(bytes, at + 16, 4);
  if (Get(bytes, at + 8, 2) != 1 || Get(bytes, at + 20, 2) != 0 || offset + size != at ||
      size < 46 || bytes.compare(offset, 4, "PK\x01\x02") != 0 ||
      46 + Get(bytes, offset + 28, 2) + Get(bytes, offset + 30, 2) + Get(bytes, offset + 32, 2) !=
          size ||
      Get(bytes, offset + 42, 4) != 0 || (Get(bytes, offset + 8, 2) & (1U << 3)) != 0)
    return false;
  entry->local = bytes.substr(0, offset);
  entry->central = bytes.substr(offset, size);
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
bool AppendInPlace(zip_t* archive, ArchiveFile& file, const std::string& path,
                   const std::string& entry_name) {
  constexpr off_t kSmall = 1 << 20;
  struct stat st {};
  if (!file.exists() || !PlainName(entry_name) || lstat(path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || st.st_size > kSmall ||
      zip_name_locate(archive, entry_name.c_str(), 0) >= 0)
    return false;
  const std::string comment = Comment(archive, ZIP_FL_UNCHANGED);
  const StoredDirectory original = ReadStoredDirectory(file.descriptor(), comment);
  const auto count = static_cast<std::uint64_t>(zip_get_num_entries(archive, 0));
  if (!original.found || original.count() != count || count + 1 >= 0xffff) return false;
  NewEntry entry;
  if (!WriteAlone(entry_name, path, &entry)) return false;
  const std::uint64_t directory_at = original.offset + entry.local.size();
  const std::uint64_t directory_size = original.bytes.size() + entry.central.size();
  if (directory_at + directory_size >= 0xffffffff) return false;
  Put(entry.central, 42, static_cast<std::uint32_t>(original.offset), 4);
  std::string end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  Put(end, 8, static_cast<std::uint32_t>(count + 1), 2);
  Put(end, 10, static_cast<std::uint32_t>(count + 1), 2);
  Put(end, 12, static_cast<std::uint32_t>(directory_size), 4);
  Put(end, 16, static_cast<std::uint32_t>(directory_at), 4);
  Put(end, 20, static_cast<std::uint32_t>(comment.size()), 2);
  end += comment;

  Rewrite rewrite;
  rewrite.original = &original;
  rewrite.replaced.assign(original.count(), false);
  rewrite.added = {entry_name};
  rewrite.comment = comment;
  // The names are gathered only for a copy the quick check cannot show sound.
  file.set_verifier([&rewrite, archive, &entry_name](int fd, std::uint64_t kept_bytes) {
    if (CopyMatchesOriginal(fd, kept_bytes, rewrite)) return std::string();
    std::vector<std::string> names = KeptNames(archive);
    names.push_back(entry_name);
    return CheckInFull(fd, names);
  });
  const bool done = file.BeginWrite(original.offset) &&
                    file.Write(entry.local.data(), entry.local.size()) &&
                    file.Write(original.bytes.data(), original.bytes.size()) &&
                    file.Write(entry.central.data(), entry.central.size()) &&
                    file.Write(end.data(), end.size()) && file.Commit();
  file.set_verifier(nullptr);
  if (done) zip_discard(archive);
  return done;
}

}  // namespace

std::string AddFiles(const std::string& path, const std::vector<std::string>& files, AddWay way,
                     AddWay* used) {
  ArchiveFile file;
  std::string failure;
  zip_t* archive = OpenForUpdate(file, path, true, &failure);
  if (archive == nullptr) return failure;
  const bool appended = way == AddWay::kQuickest && files.size() == 1 &&
                        AppendInPlace(archive, file, files[0], BaseName(files[0]));
  if (used != nullptr) *used = appended ? AddWay::kQuickest : AddWay::kRewrite;
  if (appended) return "";
  const auto original_count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
  Changes changes;
  changes.replaced.assign(original_count, false);
  for (const std::string& name : files) {
    const std::string entry = BaseName(name);
    if (entry.empty() || entry == "." || entry == ".." || entry == "/") {
      zip_discard(archive);
      return ShownName(name) + ": not a file name";
    }
    zip_source_t* source = FileSource(archive, name, &failure);
    if (source == nullptr) {
      zip_discard(archive);
      return failure;
    }
    const zip_int64_t index =
        zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      failure = ShownName(name) + ": " + zip_strerror(archive);
      zip_source_free(source);
      zip_discard(archive);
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
  return Close(archive, file, std::move(changes));
}

std::string SetComment(const std::string& path, const std::string& comment) {
  ArchiveFile file;
  std::string failure;
  zip_t* archive = OpenForUpdate(file, path, false, &failure);
  if (archive == nullptr) return failure;
  if (zip_get_num_entries(archive, 0) == 0) {
    // libzip would delete an archive left without entries; its end record is written here.
    int old_size = 0;
    const char* old = zip_get_archive_comment(archive, &old_size, ZIP_FL_ENC_RAW);
    const bool same = old_size >= 0 && static_cast<std::size_t>(old_size) == comment.size() &&
                      (comment.empty() || std::memcmp(old, comment.data(), comment.size()) == 0);
    zip_discard(archive);
    if (same) return "";
    const std::string record = EmptyArchive(comment);
    if (!file.BeginWrite(0) || !file.Write(record.data(), record.size()) || !file.Commit())
      return file.failure();
    return "";
  }
  if (SetCommentInPlace(archive, file, comment)) return "";
  const zip_uint16_t size = static_cast<zip_uint16_t>(comment.size());
  if (zip_set_archive_comment(archive, comment.empty() ? nullptr : comment.data(), size) != 0) {
    failure = zip_strerror(archive);
    zip_discard(archive);
    return failure;
  }
  return Close(archive, file, Changes{});
}

}  // namespace ruk::ziparchive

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

// A source over a regular file named on the command line; never blocks on a FIFO.
zip_source_t* FileSource(zip_t* archive, const std::string& path, std::string* failure) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    *failure = ShownName(path) + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *failure = ShownName(path) + ": not a regular file";
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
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

}  // namespace

std::string AddFiles(const std::string& path, const std::vector<std::string>& files) {
  ArchiveFile file;
  std::string failure;
  zip_t* archive = OpenForUpdate(file, path, true, &failure);
  if (archive == nullptr) return failure;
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

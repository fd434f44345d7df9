/*
 * Lets libzip read and rewrite an archive through an ArchiveFile. libzip sends each command to
 * Callback, which restores the object from its user pointer; Handle answers the general commands
 * and passes the rest to the reading or the writing half. Reading keeps its own position here,
 * while the position in the new copy is kept by the file. A command that fails leaves its reason
 * in error_ and returns -1, and libzip then fetches the reason with ZIP_SOURCE_ERROR. OpenArchive
 * turns such a source into an open archive and settles who frees it.
 */
#include "tools/ziparchive/archive_source.h"

#include <cerrno>
#include <utility>

#include "tools/ziparchive/archive_file.h"

namespace ruk::tools::ziparchive {

ArchiveSource::ArchiveSource(ArchiveFile& file) : file_(file) {
  libzip::zip_error_init(&error_);
}

ArchiveSource::~ArchiveSource() {
  libzip::zip_error_fini(&error_);
}

base::Result<zip_source_t*> MakeSource(ArchiveFile& file) {
  // Comes before the constructor, which already calls into libzip.
  if (base::Result<void> loaded = libzip::Load(); !loaded) return std::move(loaded).failure();
  auto* made = new ArchiveSource(file);
  base::Result<zip_source_t*> source = made->Create();
  // Without a source no ZIP_SOURCE_FREE will ever come, so the object is deleted here; after
  // success that command deletes it, and a second delete would be a double free.
  if (!source) delete made;
  return source;
}

base::Result<zip_source_t*> ArchiveSource::Create() {
  zip_source_t* source =
      libzip::zip_source_function_create(&ArchiveSource::Callback, this, &error_);
  if (source == nullptr) return base::Failure{0, libzip::zip_error_strerror(&error_)};
  return source;
}

zip_int64_t ArchiveSource::Callback(void* self, void* data, zip_uint64_t len,
                                    zip_source_cmd_t cmd) {
  return static_cast<ArchiveSource*>(self)->Handle(data, len, cmd);
}

zip_int64_t ArchiveSource::Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
    case ZIP_SOURCE_WRITE:
    case ZIP_SOURCE_SEEK_WRITE:
    case ZIP_SOURCE_TELL_WRITE:
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
      return HandleWrite(data, len, cmd);
    case ZIP_SOURCE_ERROR:
      return libzip::zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE:
      // libzip's last word on this source: nothing here is used again.
      delete this;
      return 0;
    // 0 declines a file of no bytes as an empty archive. libzip accepts one from a source that
    // does not list this command, hence its bit below.
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;
    case ZIP_SOURCE_REMOVE:
      // An archive is never deleted, even when no entry is left in it.
      return Refuse(ZIP_ER_REMOVE, EPERM);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_WRITABLE |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_BEGIN_WRITE_CLONING) |
             ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      return HandleRead(data, len, cmd);
  }
}

zip_int64_t ArchiveSource::Refuse(int zip_error, int error_number) {
  libzip::zip_error_set(&error_, zip_error, error_number);
  return -1;
}

zip_int64_t ArchiveSource::HandleRead(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      read_pos_ = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      if (!file_.exists()) return 0;
      int error_number = 0;
      // read_pos_ counts from the archive's start: with start() 100 and read_pos_ 20, the read is
      // at byte 120 of the file.
      const long long got = file_.ReadAt(file_.start() + read_pos_, data, len, &error_number);
      if (got < 0) return Refuse(ZIP_ER_READ, error_number);
      read_pos_ += static_cast<std::uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // libzip takes ZIP_ER_READ with ENOENT to mean no archive yet, which lets ZIP_CREATE begin a
      // new one.
      if (!file_.exists()) return Refuse(ZIP_ER_READ, ENOENT);
      if (len < sizeof(zip_stat_t)) return Refuse(ZIP_ER_INVAL, 0);
      auto* st = static_cast<zip_stat_t*>(data);
      libzip::zip_stat_init(st);
      st->size = file_.archive_size();
      st->mtime = file_.mtime();
      st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      // The helper applies the offset and whence in `data` and sets error_ itself when the result
      // falls outside the archive, so no Refuse follows. From 40 in 100 bytes, SEEK_END with -22
      // gives 78.
      const zip_int64_t at = libzip::zip_source_seek_compute_offset(
          read_pos_, file_.exists() ? file_.archive_size() : 0, data, len, &error_);
      if (at < 0) return -1;
      read_pos_ = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(read_pos_);
    default:
      return Refuse(ZIP_ER_OPNOTSUPP, 0);
  }
}

zip_int64_t ArchiveSource::HandleWrite(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_BEGIN_WRITE_CLONING:
      // For cloning, `len` is how many leading bytes of the archive the new copy keeps; a plain
      // start keeps none.
      if (!file_.BeginWrite(cmd == ZIP_SOURCE_BEGIN_WRITE ? 0 : len))
        return Refuse(ZIP_ER_TMPOPEN, 0);
      return 0;
    case ZIP_SOURCE_WRITE:
      if (!file_.Write(data, len)) return Refuse(ZIP_ER_WRITE, 0);
      return static_cast<zip_int64_t>(len);
    case ZIP_SOURCE_SEEK_WRITE: {
      // Flushed first, so that a failed write is reported here and the seek below has none to
      // report.
      if (!file_.Flush()) return Refuse(ZIP_ER_WRITE, 0);
      const zip_int64_t at = libzip::zip_source_seek_compute_offset(
          file_.write_position(), file_.written_size(), data, len, &error_);
      if (at < 0) return -1;
      (void)file_.SeekWrite(static_cast<std::uint64_t>(at));  // nothing left to flush
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(file_.write_position());
    case ZIP_SOURCE_COMMIT_WRITE:
      if (!file_.Commit()) return Refuse(ZIP_ER_RENAME, 0);
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      file_.Rollback();
      return 0;
    default:
      return Refuse(ZIP_ER_OPNOTSUPP, 0);
  }
}

namespace {

// zip_open_from_source as OpenArchive asks it; the source left to the caller on failure.
ZipArchive OpenOrKeep(zip_source_t* source, int flags, zip_error_t* error, Reopened reopened) {
  ZipArchive archive(libzip::zip_open_from_source(source, flags, error));
  const int code = libzip::zip_error_code_zip(error);
  // ZIP_ER_INCONS under kForRepeatedNames is not tried again, and `error` keeps it for the caller.
  const bool again = code == ZIP_ER_EXISTS ||
                     (code == ZIP_ER_INCONS && reopened == Reopened::kForAnyInconsistency);
  if (archive || (flags & ZIP_CHECKCONS) == 0 || !again) return archive;
  // The failed open left the source with us, so it can serve again; the error is reset to hold
  // only the second attempt's outcome.
  libzip::zip_error_fini(error);
  libzip::zip_error_init(error);
  return ZipArchive(libzip::zip_open_from_source(source, flags & ~ZIP_CHECKCONS, error));
}

}  // namespace

ZipArchive OpenArchive(zip_source_t* source, int flags, zip_error_t* error, Reopened reopened) {
  ZipArchive archive = OpenOrKeep(source, flags, error, reopened);
  // Freeing the source also deletes its ArchiveSource. Callers must not free it after either
  // outcome.
  if (!archive) libzip::zip_source_free(source);
  return archive;
}

}  // namespace ruk::tools::ziparchive

#include "tools/ziparchive/new_entry.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "base/read_all.h"
#include "base/unique_fd.h"
#include "tools/ziparchive/added_file.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools::ziparchive {
namespace {

// What libzip writes for an added file (version 1.7): made by a Unix host at 6.3, 2.0 needed.
constexpr std::uint16_t kMadeBy = (3 << 8) | 63;
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Deflate's general-purpose bits for its best level.
constexpr std::uint16_t kMaximumCompression = 1 << 1;
// libzip reads and writes a file's data in blocks of this size; it stores a file only when
// all of it came in the first read and all of its deflated form in the first write, and the
// deflated form is no smaller.
constexpr std::size_t kBlock = 8192;

// Raw deflate at level 9 with the largest window and memory, as libzip asks zlib for it.
bool Deflate(const std::string& data, std::string* deflated) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  deflated->resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  // zlib reads its input through a pointer to non-const bytes but never writes there.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(deflated->data());
  stream.avail_out = static_cast<uInt>(deflated->size());
  const bool ended = deflate(&stream, Z_FINISH) == Z_STREAM_END;
  deflated->resize(stream.total_out);
  deflateEnd(&stream);
  return ended;
}

// The time and date fields of `when` in local time, as libzip fills them (years before 1980
// taken as 1980, the rest of the date kept).
void PutDosTime(char* at, time_t when) {
  struct tm local {};
  if (localtime_r(&when, &local) == nullptr) {
    PutLe16(at, 0);
    PutLe16(at + 2, (1 << 5) | 1);
    return;
  }
  if (local.tm_year < 80) local.tm_year = 80;
  PutLe16(at, static_cast<std::uint16_t>((local.tm_hour << 11) + (local.tm_min << 5) +
                                         (local.tm_sec >> 1)));
  PutLe16(at + 2, static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) +
                                             ((local.tm_mon + 1) << 5) + local.tm_mday));
}

}  // namespace

base::Result<NewEntry> MakeNewEntry(const std::string& name, const std::string& path,
                                    std::uint64_t max_size) {
  base::Result<base::UniqueFd> fd = OpenAddedFile(path);
  if (!fd) return std::move(fd).failure();
  struct stat st {};
  if (fstat(fd->Get(), &st) != 0) return base::ErrnoFailure(errno, ShownName(path));
  std::string data;
  std::string deflated;
  if (const int error_number = base::ReadAll(fd->Get(), static_cast<std::size_t>(max_size), data);
      error_number != 0)
    return base::ErrnoFailure(error_number, ShownName(path));
  if (!Deflate(data, &deflated)) return base::Failure{0, ShownName(path) + ": cannot deflate it"};
  const bool stored =
      data.size() <= kBlock && deflated.size() < kBlock && deflated.size() >= data.size();
  const std::string& body = stored ? data : deflated;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));

  NewEntry entry;
  // The fields local header and central record share, from the version needed to the name's
  // length.
  char common[LocalHeader::kSize - 4 - 2];
  PutLe16(common, kVersionNeeded);
  PutLe16(common + 2, stored ? 0 : kMaximumCompression);
  PutLe16(common + 4, stored ? kStored : kDeflated);
  PutDosTime(common + 6, st.st_mtime);
  PutLe32(common + 10, crc);
  PutLe32(common + 14, static_cast<std::uint32_t>(body.size()));
  PutLe32(common + 18, static_cast<std::uint32_t>(data.size()));
  PutLe16(common + 22, static_cast<std::uint16_t>(name.size()));

  entry.local.assign(LocalHeader::kSignature);
  entry.local.append(common, sizeof common);
  entry.local.append(2, '\0');  // no extra field
  entry.local += name;
  entry.local += body;

  char rest[CentralRecord::kSize - 4 - 2 - sizeof common] = {};  // extra, comment, disk, ...
  PutLe32(rest + 8, static_cast<std::uint32_t>(st.st_mode) << 16);
  entry.central.assign(CentralRecord::kSignature);
  char made_by[2];
  PutLe16(made_by, kMadeBy);
  entry.central.append(made_by, 2);
  entry.central.append(common, sizeof common);
  entry.central.append(rest, sizeof rest);
  entry.central += name;
  return entry;
}

}  // namespace ruk::tools::ziparchive

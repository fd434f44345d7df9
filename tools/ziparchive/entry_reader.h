#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace ruk::tools::ziparchive {

class PositionalReader;
namespace methods {
enum class DecodeStatus;
}

// Whether entries of `method` are decoded here from their stored bytes: stored, deflate, bzip2
// and the methods of the methods folder.
bool MethodDecodedHere(std::uint16_t method);
// Whether `method` is one libzip may decode and this program does not (none now), answered
// without libzip: an archive with such an entry is extracted through libzip.
bool MethodLeftToLibzip(std::uint16_t method);
// Whether extraction through libzip (loaded by then) can decode entries of `method`: libzip's
// own methods and this program's decoders.
bool MethodExtracted(zip_uint16_t method);

// What extraction needs of one entry, from libzip or from the records as stored.
struct EntryInfo {
  std::string name;      // as libzip gives it (converted to UTF-8 where it guesses so)
  std::string raw_name;  // as stored
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general-purpose bits
  bool encrypted = false;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
  std::uint32_t crc = 0;
  std::uint8_t opsys = 0;  // of the version made by
  std::uint32_t attributes = 0;
  time_t mtime = 0;
  std::uint64_t data_offset = 0;  // where the stored bytes start, for reading them here
};

// The general-purpose bits of every entry, from the central directory as stored (libzip does
// not give them); 0 for an entry whose record cannot be read here. `base`: where the archive
// starts in the file.
class EntryFlags {
 public:
  EntryFlags(int fd, zip_t* archive, std::uint64_t base = 0);
  std::uint16_t Of(zip_uint64_t index, zip_uint16_t method) const;

 private:
  std::vector<std::uint16_t> flags_;
  std::vector<std::uint16_t> methods_;
};

// One entry's bytes, with the size bounded by the declared one and the CRC checked at the end:
// through libzip, decoded there where it decodes the method, else read as stored and decoded
// here; or read as stored straight from the archive's file and decoded here.
class EntryReader {
 public:
  // Through the entry `index` of `archive`.
  EntryReader(zip_t* archive, zip_uint64_t index, const EntryInfo& entry);
  // From the archive's file through `file`, at entry.data_offset: stored, deflated or of a
  // method decoded here. Small entries come through its window, large ones straight.
  EntryReader(PositionalReader& file, const EntryInfo& entry);
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Done, or why the entry cannot be read.
  base::Result<void> Open();
  // How many bytes were read into `data`, 0 at the end of a sound entry; or why no more can be.
  base::Result<std::uint64_t> Read(void* data, zip_uint64_t size);

 private:
  class Raw;
  base::Result<std::uint64_t> ReadThroughLibzip(void* data, zip_uint64_t size);
  base::Failure ReadFailure() const;
  // The failure of a decoder that stopped with `status`, neither kMore nor kEnd.
  base::Failure DecodeFailure(methods::DecodeStatus status) const;
  // The line of a stream that ended without the declared size or CRC.
  std::string EndFailure() const;
  // The line of a damaged entry, with the reason its decoder gave when it gave one: the
  // decoders of this folder's methods do, in whichever way the archive is read.
  static std::string DamagedFailure(const std::string& reason);
  base::Result<void> Decodable() const;
  zip_t* archive_ = nullptr;
  zip_uint64_t index_ = 0;
  PositionalReader* stored_ = nullptr;
  const EntryInfo& entry_;
  zip_file_t* file_ = nullptr;
  std::unique_ptr<Raw> raw_;
};

}  // namespace ruk::tools::ziparchive

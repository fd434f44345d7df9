#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ruk::tools::ziparchive {

// Whether extraction can decode entries of `method`: libzip's own methods and this
// program's decoders.
bool MethodExtracted(zip_uint16_t method);

// The general-purpose bits of every entry, from the central directory as stored (libzip does
// not give them); 0 for an entry whose record cannot be read here.
class EntryFlags {
 public:
  EntryFlags(int fd, zip_t* archive);
  std::uint16_t Of(zip_uint64_t index, zip_uint16_t method) const;

 private:
  std::vector<std::uint16_t> flags_;
  std::vector<std::uint16_t> methods_;
};

// One entry's bytes: decoded by libzip where it decodes the method, else read as stored and
// decoded here, with the size bounded by the declared one and the CRC checked at the end.
class EntryReader {
 public:
  EntryReader(zip_t* archive, zip_uint64_t index, const zip_stat_t& st, std::uint16_t flags);
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // False with `failure` set when the entry cannot be read.
  bool Open(std::string* failure);
  // Bytes read into `data`, 0 at the end of a sound entry, -1 with `failure` set.
  zip_int64_t Read(void* data, zip_uint64_t size, std::string* failure);

 private:
  class Raw;
  zip_t* archive_;
  zip_uint64_t index_;
  const zip_stat_t& st_;
  std::uint16_t flags_;
  zip_file_t* file_ = nullptr;
  std::unique_ptr<Raw> raw_;
};

}  // namespace ruk::tools::ziparchive

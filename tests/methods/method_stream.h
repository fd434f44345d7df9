#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::methods_test {

using Bytes = std::vector<std::uint8_t>;
using tools::ziparchive::methods::Decoder;
using tools::ziparchive::methods::DecodeStatus;
using tools::ziparchive::methods::EntryParameters;
using tools::ziparchive::methods::RawInput;

// A raw stream from memory, at most `chunk` bytes a read; after `fail_after` bytes every
// read says the archive cannot be read.
class MemoryInput : public RawInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes, std::size_t chunk = 4096,
                       std::size_t fail_after = SIZE_MAX)
      : bytes_(bytes), chunk_(chunk), fail_after_(fail_after) {}
  std::ptrdiff_t Read(std::span<std::uint8_t> out) override;
  std::size_t consumed() const { return at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
};

using Factory = std::unique_ptr<Decoder> (*)(RawInput&, const EntryParameters&);

struct Decoded {
  DecodeStatus status = DecodeStatus::kMore;
  Bytes bytes;
  std::string reason;  // the decoder's, once it has failed
};

// Calls the decoder with `out_chunk` bytes of room until it stops saying kMore, and once
// more, which must give the same answer and nothing. A call that says kMore without writing
// anything fails the test, as it would spin its caller.
Decoded DecodeAll(Decoder& decoder, std::size_t out_chunk = 65536);
Decoded DecodeBytes(Factory factory, const EntryParameters& entry,
                    std::span<const std::uint8_t> raw, std::size_t in_chunk = 4096,
                    std::size_t out_chunk = 65536);

// The entry through the decoder the dispatch gives for its method under `cap`, by DecodeAll;
// the input never read past, nothing written past the declared size.
Decoded DecodeByMethod(const EntryParameters& entry, std::span<const std::uint8_t> raw,
                       std::uint64_t cap, std::size_t in_chunk = 4096,
                       std::size_t out_chunk = 65536);

std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// One entry of an archive as its central directory has it, with its stored stream as libzip
// reads it undecoded.
struct RawEntry {
  std::string name;
  EntryParameters parameters;
  std::uint32_t crc = 0;
  Bytes raw;
};
std::vector<RawEntry> ReadRawEntries(const std::string& archive);

// Bits written least significant first, as the decoders read them.
class BitWriter {
 public:
  void Put(std::uint32_t value, int bits);
  // A prefix code, its first bit the code's most significant.
  void PutCode(std::uint32_t code, int bits);
  Bytes Finish();

 private:
  Bytes bytes_;
  std::uint64_t pending_ = 0;
  int count_ = 0;
};

// A one-entry archive around a raw stream, for other unarchivers to read.
Bytes ArchiveOf(const std::string& name, const EntryParameters& entry, std::uint32_t crc,
                std::span<const std::uint8_t> raw);

std::string CorpusPath(const std::string& archive);
// Whether the shared archives of other projects lie beside the project (in CI they do; a
// clone alone has none, and the tests on them skip).
bool HaveCorpus();

}  // namespace ruk::methods_test

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace ruk::tools::ziparchive::methods {

// The compressed bytes of one entry, in order, never more than its compressed size.
class RawInput {
 public:
  virtual ~RawInput() = default;
  // Fills up to out.size() bytes and returns how many; 0 at the end of the entry's data,
  // -1 when the archive cannot be read.
  virtual std::ptrdiff_t Read(std::span<std::uint8_t> out) = 0;
};

enum class DecodeStatus {
  kMore,                // out was filled; call again
  kEnd,                 // the stream ended (the last bytes are in this call's output)
  kDamaged,             // the stream is not valid data of its method
  kDictionaryTooLarge,  // the stream asks for more memory than the cap allows
  kReadError,           // the archive could not be read
};

// What a decoder needs to know of its entry, from the central directory.
struct EntryParameters {
  std::uint16_t method = 0;
  std::uint16_t flags = 0;  // general-purpose bits
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
};

// Turns one entry's compressed stream into its bytes. Memory is fixed when it is made;
// it never reads past its input nor yields more than the declared size.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Writes up to out.size() bytes and sets *produced.
  virtual DecodeStatus Decode(std::span<std::uint8_t> out, std::size_t* produced) = 0;
  // Why Decode said kDamaged, in a few words ("invalid distance too far back"); empty before.
  const std::string& reason() const { return reason_; }

 protected:
  // Keeps the first reason given: the later failures follow from it.
  void SetReason(std::string reason) {
    if (reason_.empty()) reason_ = std::move(reason);
  }
  // The reason of a check that failed; false, for the check's caller to return.
  bool Refuse(std::string reason) {
    SetReason(std::move(reason));
    return false;
  }

 private:
  std::string reason_;
};

// The hand-written decoders of the methods no packaged library decodes.
std::unique_ptr<Decoder> MakeShrinkDecoder(RawInput& input, const EntryParameters& entry);
std::unique_ptr<Decoder> MakeReduceDecoder(RawInput& input, const EntryParameters& entry);
std::unique_ptr<Decoder> MakeImplodeDecoder(RawInput& input, const EntryParameters& entry);
std::unique_ptr<Decoder> MakeDeflate64Decoder(RawInput& input, const EntryParameters& entry);
// PPMd refuses a model larger than `memory_cap` bytes.
std::unique_ptr<Decoder> MakePpmdDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap);

}  // namespace ruk::tools::ziparchive::methods

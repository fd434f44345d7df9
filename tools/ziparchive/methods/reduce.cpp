#include "tools/ziparchive/methods/reduce.h"

#include <algorithm>
#include <memory>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::size_t kWindowBytes = 4096;
constexpr std::uint32_t kEscape = 144;

// The bits of an index into a follower set of count bytes: enough for count - 1, and at
// least one.
int IndexBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

}  // namespace

ReduceDecoder::ReduceDecoder(RawInput& input, const EntryParameters& entry)
    : SizedDecoder(input, entry.uncompressed_size, kWindowBytes),
      factor_(std::clamp(entry.method - 1, 1, 4)) {}

// The sets come last byte first, each as a 6-bit count and that many bytes.
bool ReduceDecoder::Begin() {
  for (std::size_t byte = 256; byte-- > 0;) {
    std::uint32_t count = 0;
    if (!in_.Read(6, &count)) return false;
    if (count > 32) return Refuse("follower set of more than 32 bytes");
    follower_count_[byte] = static_cast<std::uint8_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t follower = 0;
      if (!in_.Read(8, &follower)) return false;
      followers_[byte][i] = static_cast<std::uint8_t>(follower);
    }
  }
  return true;
}

// The next byte of the inner stream: plain, or an index into the set of the byte before.
bool ReduceDecoder::NextByte(std::uint32_t* byte) {
  const int count = follower_count_[last_byte_];
  std::uint32_t plain = 1;
  if (count > 0 && !in_.Read(1, &plain)) return false;
  if (plain != 0) {
    if (!in_.Read(8, byte)) return false;
  } else {
    std::uint32_t index = 0;
    if (!in_.Read(IndexBits(count), &index)) return false;
    if (index >= static_cast<std::uint32_t>(count)) return Refuse("follower index past its set");
    *byte = followers_[last_byte_][index];
  }
  last_byte_ = *byte;
  return true;
}

// One byte of the inner stream through the expansion: written to out, or a step towards a
// copy.
bool ReduceDecoder::Step(std::span<std::uint8_t> out, std::size_t* done) {
  std::uint32_t byte = 0;
  if (!NextByte(&byte)) return false;
  const std::uint32_t length_mask = 0xffu >> factor_;
  switch (expand_) {
    case Expand::kPlain:
      if (byte == kEscape) {
        expand_ = Expand::kEscaped;
        return true;
      }
      break;
    case Expand::kEscaped:
      if (byte == 0) {
        byte = kEscape;
        expand_ = Expand::kPlain;
        break;
      }
      escape_value_ = byte;
      copy_length_ = byte & length_mask;
      expand_ = copy_length_ == length_mask ? Expand::kLongLength : Expand::kDistance;
      return true;
    case Expand::kLongLength:
      copy_length_ += byte;
      expand_ = Expand::kDistance;
      return true;
    case Expand::kDistance:
      // Bytes before the start of the output are zeros, as the history starts.
      Copy(((escape_value_ >> (8 - factor_)) << 8) + byte + 1, copy_length_ + 3);
      expand_ = Expand::kPlain;
      return true;
  }
  Emit(out, done, static_cast<std::uint8_t>(byte));
  return true;
}

std::unique_ptr<Decoder> MakeReduceDecoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<ReduceDecoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods

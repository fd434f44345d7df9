#include "tools/ziparchive/methods/implode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::uint16_t kLargeWindowFlag = 1u << 1;
constexpr std::uint16_t kLiteralTreeFlag = 1u << 2;
constexpr std::size_t kWindowBytes = 8192;
constexpr std::uint32_t kLongLength = 63;  // a length code followed by an extra byte

}  // namespace

ImplodeDecoder::ImplodeDecoder(RawInput& input, const EntryParameters& entry)
    : SizedDecoder(input, entry.uncompressed_size, kWindowBytes),
      literal_tree_((entry.flags & kLiteralTreeFlag) != 0),
      distance_low_bits_((entry.flags & kLargeWindowFlag) != 0 ? 7 : 6),
      shortest_copy_(literal_tree_ ? 3 : 2) {}

// A tree is stored as its byte count less one, then bytes of (values - 1) << 4 | (bits - 1),
// runs of equal code lengths in symbol order. Its codes are complete by construction, so
// they are the complements of the canonical codes of the same lengths, read from the
// most significant bit.
bool ImplodeDecoder::ReadTree(PrefixCode& tree, std::size_t values, const char* name) {
  std::uint32_t bytes = 0;
  if (!in_.Read(8, &bytes)) return false;
  std::array<std::uint8_t, 256> lengths{};
  std::size_t at = 0;
  for (std::uint32_t i = 0; i <= bytes; ++i) {
    std::uint32_t run = 0;
    if (!in_.Read(8, &run)) return false;
    const std::size_t count = (run >> 4) + 1;
    if (count > values - at) return Refuse(std::string("invalid ") + name + ": too many values");
    std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(at), count,
                static_cast<std::uint8_t>((run & 15) + 1));
    at += count;
  }
  if (at != values) return Refuse(std::string("invalid ") + name + ": too few values");
  const PrefixCode::Built built = tree.Build(std::span(lengths).first(values), true);
  if (built != PrefixCode::Built::kOk)
    return Refuse(std::string("invalid ") + name + ": " + PrefixCode::FaultOf(built));
  return true;
}

bool ImplodeDecoder::Begin() {
  return (!literal_tree_ || ReadTree(literals_, 256, "literal tree")) &&
         ReadTree(lengths_, 64, "length tree") && ReadTree(distances_, 64, "distance tree");
}

// One literal into out, or one copy made pending.
bool ImplodeDecoder::Step(std::span<std::uint8_t> out, std::size_t* done) {
  std::uint32_t literal = 0;
  if (!in_.Read(1, &literal)) return false;
  if (literal != 0) {
    std::uint32_t byte = 0;
    if (literal_tree_) {
      const int symbol = literals_.Decode(in_, true);
      if (symbol < 0) return false;
      byte = static_cast<std::uint32_t>(symbol);
    } else if (!in_.Read(8, &byte)) {
      return false;
    }
    Emit(out, done, static_cast<std::uint8_t>(byte));
    return true;
  }
  std::uint32_t low = 0;
  if (!in_.Read(distance_low_bits_, &low)) return false;
  const int high = distances_.Decode(in_, true);
  if (high < 0) return false;
  const int length = lengths_.Decode(in_, true);
  if (length < 0) return false;
  std::uint32_t extra = 0;
  if (static_cast<std::uint32_t>(length) == kLongLength && !in_.Read(8, &extra)) return false;
  Copy(((static_cast<std::uint32_t>(high) << distance_low_bits_) | low) + 1,
       static_cast<std::uint32_t>(length) + shortest_copy_ + extra);
  return true;
}

std::unique_ptr<Decoder> MakeImplodeDecoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<ImplodeDecoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods

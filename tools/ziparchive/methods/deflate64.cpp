/*
 * Decodes deflate blocks as a small state machine. Step acts on the current phase: a block's
 * header selects stored bytes or a pair of prefix codes, the matching routine then fills the
 * output, and EndBlock returns to the next header or finishes. The phases share one bit reader,
 * and what they output also enters the history that later copies read. Invalid data is refused
 * with a reason; a read that fails returns false without adding one.
 */
#include "tools/ziparchive/methods/deflate64.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::size_t kWindowBytes = 65536;
constexpr int kEndOfBlock = 256;
constexpr int kLengthCodes = 29;  // 257 to 285
constexpr int kDistanceCodes = 32;
constexpr int kFixedLiteralCodes = 288;  // two more than a block may use
constexpr int kMaxLiteralCodes = 286;    // that a block's header may store

// Indexed by symbol less 257. Symbol 265 gives index 8, so base 11 and one extra bit: a length of
// 11 or 12. The last entry reaches 3 + 65535 = 65538.
constexpr std::array<std::uint16_t, kLengthCodes> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, kLengthCodes> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The largest distance is 49153 + 16383 = 65536, exactly the window, so no decoded distance
// exceeds what the history holds.
constexpr std::array<std::uint32_t, kDistanceCodes> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, kDistanceCodes> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the lengths of the code-length code are stored.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// How many times a repeat symbol of the code-length code (16 the previous length, 17 and 18
// zeros) repeats, read from the bits after it.
bool ReadRepeatCount(BitInput& in, int symbol, std::uint32_t* count) {
  // Symbol 16 repeats 3 to 6 times, 17 repeats 3 to 10 and 18 repeats 11 to 138. Seven bits
  // holding 5 after symbol 18 mean 16 zeros.
  const auto read = [&](int bits, std::uint32_t least) {
    if (!in.Read(bits, count)) return false;
    *count += least;
    return true;
  };
  if (symbol == 16) return read(2, 3);
  if (symbol == 17) return read(3, 3);
  return read(7, 11);
}

// The codes of the fixed blocks, built once for every decoder.
struct FixedCodes {
  PrefixCode literals;
  PrefixCode distances;

  // Literal symbols 286 and 287 get lengths too, though no valid block uses them: without them the
  // canonical code would be incomplete. DecodeSymbols refuses them when they turn up.
  FixedCodes() {
    std::array<std::uint8_t, kFixedLiteralCodes + kDistanceCodes> lengths{};
    std::fill_n(lengths.begin(), 144, 8);
    std::fill_n(lengths.begin() + 144, 112, 9);
    std::fill_n(lengths.begin() + 256, 24, 7);
    std::fill_n(lengths.begin() + 280, 8, 8);
    std::fill_n(lengths.begin() + kFixedLiteralCodes, kDistanceCodes, 5);
    const std::span<const std::uint8_t> all(lengths);
    literals.Build(all.first(kFixedLiteralCodes), false);
    distances.Build(all.subspan(kFixedLiteralCodes), false);
  }
};

const FixedCodes& Fixed() {
  // Built at the first fixed block; the language makes this initialization happen once even when
  // several threads arrive together.
  static const FixedCodes codes;
  return codes;
}

}  // namespace

Deflate64Decoder::Deflate64Decoder(RawInput& input, const EntryParameters& entry)
    : SizedDecoder(input, entry.uncompressed_size, kWindowBytes, Ending::kLastBlock),
      literals_(&dynamic_literals_),
      distances_(&dynamic_distances_) {}

// True means decoding may go on, not that bytes were written: reading a header or ending a block
// leaves *done unchanged.
bool Deflate64Decoder::Step(std::span<std::uint8_t> out, std::size_t* done) {
  switch (phase_) {
    case Phase::kBlockStart:
      return StartBlock();
    case Phase::kStored:
      return CopyStored(out, done);
    case Phase::kCoded:
      return DecodeSymbols(out, done);
  }
  return false;
}

void Deflate64Decoder::EndBlock() {
  if (last_block_) {
    End();
  } else {
    phase_ = Phase::kBlockStart;
  }
}

bool Deflate64Decoder::ReadCodeLengths() {
  std::uint32_t header = 0;
  if (!in_.Read(14, &header)) return false;
  const std::uint32_t literal_count = (header & 31) + 257;
  const std::uint32_t distance_count = ((header >> 5) & 31) + 1;
  const std::uint32_t length_code_count = (header >> 10) + 4;
  // Five bits can give up to 288 literal codes. This limit also keeps the lengths array below
  // large enough, as the distance count cannot pass 32.
  if (literal_count > kMaxLiteralCodes) return Refuse("too many length or distance symbols");
  std::array<std::uint8_t, 19> code_lengths{};
  for (std::uint32_t i = 0; i < length_code_count; ++i) {
    std::uint32_t length = 0;
    if (!in_.Read(3, &length)) return false;
    // Lengths arrive in the stored order, and those left out stay 0, meaning unused. A count of 4
    // sets only symbols 16, 17, 18 and 0.
    code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  PrefixCode& length_code = dynamic_distances_;  // free until the distance code is built
  if (length_code.Build(code_lengths, false) != PrefixCode::Built::kOk)
    return Refuse("invalid code lengths set");
  std::array<std::uint8_t, kMaxLiteralCodes + kDistanceCodes> lengths{};
  const std::uint32_t total = literal_count + distance_count;
  std::uint32_t at = 0;
  // Literal and distance lengths form one sequence, so a repeat may run across the border between
  // them; it is checked against the total, not against literal_count. Since at never passes total,
  // the subtraction cannot wrap.
  while (at < total) {
    const int symbol = length_code.Decode(in_, false);
    if (symbol == PrefixCode::kNoCode) return Refuse("invalid code lengths code");
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    if (symbol == 16 && at == 0) return Refuse("invalid bit length repeat: nothing before it");
    std::uint32_t repeat = 0;
    if (!ReadRepeatCount(in_, symbol, &repeat)) return false;
    if (repeat > total - at) return Refuse("invalid bit length repeat: past the last length");
    const std::uint8_t value = symbol == 16 ? lengths[at - 1] : 0;
    std::fill_n(lengths.begin() + at, repeat, value);
    at += repeat;
  }
  // Without a code for symbol 256 the block could never end. The index is within the stored
  // lengths, as literal_count is at least 257.
  if (lengths[kEndOfBlock] == 0) return Refuse("invalid code -- missing end-of-block");
  const std::span<const std::uint8_t> all(lengths.data(), total);
  if (dynamic_literals_.Build(all.first(literal_count), false) != PrefixCode::Built::kOk)
    return Refuse("invalid literal/lengths set");
  if (dynamic_distances_.Build(all.subspan(literal_count), false) != PrefixCode::Built::kOk)
    return Refuse("invalid distances set");
  // Needed after a fixed block, which left both pointers on the shared codes.
  literals_ = &dynamic_literals_;
  distances_ = &dynamic_distances_;
  return true;
}

bool Deflate64Decoder::StartBlock() {
  std::uint32_t header = 0;
  if (!in_.Read(3, &header)) return false;
  // The low bit marks the last block and the two above it give the type: a header of 5 is a last
  // block of type 2, with its own codes.
  last_block_ = (header & 1) != 0;
  switch (header >> 1) {
    case 0: {
      in_.AlignToByte();
      std::uint32_t length = 0;
      std::uint32_t complement = 0;
      if (!in_.Read(16, &length) || !in_.Read(16, &complement)) return false;
      // The second field must be the first with its 16 bits inverted: length 5 goes with 0xfffa.
      if ((length ^ 0xffff) != complement) return Refuse("invalid stored block lengths");
      stored_left_ = length;
      phase_ = Phase::kStored;
      return true;
    }
    case 1:
      literals_ = &Fixed().literals;
      distances_ = &Fixed().distances;
      phase_ = Phase::kCoded;
      return true;
    case 2:
      if (!ReadCodeLengths()) return false;
      phase_ = Phase::kCoded;
      return true;
    default:
      return Refuse("invalid block type");
  }
}

// Decodes symbols of a coded block into out until out is full (a copy may stay pending) or
// the block ends.
bool Deflate64Decoder::DecodeSymbols(std::span<std::uint8_t> out, std::size_t* done) {
  const PrefixCode& literals = *literals_;
  const PrefixCode& distances = *distances_;
  while (*done < out.size()) {
    const int symbol = literals.Decode(in_, false);
    if (symbol == PrefixCode::kNoCode) return Refuse("invalid literal/length code");
    if (symbol < 0) return false;
    if (symbol < kEndOfBlock) {
      Emit(out, done, static_cast<std::uint8_t>(symbol));
      continue;
    }
    if (symbol == kEndOfBlock) {
      EndBlock();
      return true;
    }
    const auto length_code = static_cast<std::size_t>(symbol - 257);
    // Only the fixed code can yield these two symbols, as a stored header is limited to 286
    // literal codes.
    if (length_code >= kLengthCodes) return Refuse("invalid length code 286 or 287");
    std::uint32_t extra = 0;
    if (!in_.Read(kLengthExtra[length_code], &extra)) return false;
    const std::uint32_t length = kLengthBase[length_code] + extra;
    const int distance_symbol = distances.Decode(in_, false);
    if (distance_symbol == PrefixCode::kNoCode) return Refuse("invalid distance code");
    if (distance_symbol < 0) return false;
    const auto distance_code = static_cast<std::size_t>(distance_symbol);
    // Here extra still holds the length's bits, so the sum below relies on a read of 0 bits
    // setting it to 0. Distance code 4, with base 5 and one extra bit, gives 5 or 6.
    if (!in_.Read(kDistanceExtra[distance_code], &extra)) return false;
    const std::uint32_t distance = kDistanceBase[distance_code] + extra;
    // The history starts as zeros, so without this check a copy from before the first output byte
    // would yield zeros instead of an error.
    if (distance > history_.written()) return Refuse("invalid distance too far back");
    Copy(distance, length);
    // False here is no failure: out is full with part of the copy still pending, so Step reports
    // success.
    if (!WriteCopy(out, done)) return true;
  }
  return true;
}

bool Deflate64Decoder::CopyStored(std::span<std::uint8_t> out, std::size_t* done) {
  // Covers an empty stored block as well as one whose last byte went out in an earlier call.
  if (stored_left_ == 0) {
    EndBlock();
    return true;
  }
  const std::size_t take = std::min<std::size_t>(stored_left_, out.size() - *done);
  const std::size_t got = in_.ReadBytes(out.subspan(*done, take));
  // Stored bytes go into the history too, since a later coded block may copy from them.
  for (std::size_t i = 0; i < got; ++i) history_.Put(out[*done + i]);
  *done += got;
  stored_left_ -= static_cast<std::uint32_t>(got);
  // A short read fails the step, but the bytes that did arrive are already counted in *done.
  return got == take;
}

std::unique_ptr<Decoder> MakeDeflate64Decoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<Deflate64Decoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods

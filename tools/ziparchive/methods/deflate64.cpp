#include "tools/ziparchive/methods/deflate64.h"

#include <algorithm>
#include <memory>

namespace ruk::tools::ziparchive::methods {
namespace {

constexpr std::size_t kWindowBytes = 65536;
constexpr int kEndOfBlock = 256;
constexpr int kLengthCodes = 29;  // 257 to 285
constexpr int kDistanceCodes = 32;

constexpr std::array<std::uint16_t, kLengthCodes> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, kLengthCodes> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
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
  const auto read = [&](int bits, std::uint32_t least) {
    if (!in.Read(bits, count)) return false;
    *count += least;
    return true;
  };
  if (symbol == 16) return read(2, 3);
  if (symbol == 17) return read(3, 3);
  return read(7, 11);
}

}  // namespace

Deflate64Decoder::Deflate64Decoder(RawInput& input, const EntryParameters& entry)
    : in_(input), history_(kWindowBytes), size_left_(entry.uncompressed_size) {}

DecodeStatus Deflate64Decoder::Fail() {
  failure_ = in_.read_error() ? DecodeStatus::kReadError : DecodeStatus::kDamaged;
  // Every other failure gave its reason where it was found.
  if (failure_ == DecodeStatus::kDamaged) SetReason("stream ends inside a block");
  state_ = State::kFailed;
  return failure_;
}

bool Deflate64Decoder::ReadCodeLengths() {
  std::uint32_t header = 0;
  if (!in_.Read(14, &header)) return false;
  const std::uint32_t literal_count = (header & 31) + 257;
  const std::uint32_t distance_count = ((header >> 5) & 31) + 1;
  const std::uint32_t length_code_count = (header >> 10) + 4;
  if (literal_count > 286) return Refuse("too many length or distance symbols");
  std::array<std::uint8_t, 19> code_lengths{};
  for (std::uint32_t i = 0; i < length_code_count; ++i) {
    std::uint32_t length = 0;
    if (!in_.Read(3, &length)) return false;
    code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
  }
  PrefixCode& length_code = distances_;  // free until the distance code is built
  if (length_code.Build(code_lengths, false) != PrefixCode::Built::kOk)
    return Refuse("invalid code lengths set");
  const std::uint32_t total = literal_count + distance_count;
  std::uint32_t at = 0;
  while (at < total) {
    const int symbol = length_code.Decode(in_, false);
    if (symbol == PrefixCode::kNoCode) return Refuse("invalid code lengths code");
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths_[at++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    if (symbol == 16 && at == 0) return Refuse("invalid bit length repeat: nothing before it");
    std::uint32_t repeat = 0;
    if (!ReadRepeatCount(in_, symbol, &repeat)) return false;
    if (repeat > total - at) return Refuse("invalid bit length repeat: past the last length");
    const std::uint8_t value = symbol == 16 ? lengths_[at - 1] : 0;
    std::fill_n(lengths_.begin() + at, repeat, value);
    at += repeat;
  }
  if (lengths_[kEndOfBlock] == 0) return Refuse("invalid code -- missing end-of-block");
  const std::span<const std::uint8_t> all(lengths_.data(), total);
  if (literals_.Build(all.first(literal_count), false) != PrefixCode::Built::kOk)
    return Refuse("invalid literal/lengths set");
  if (distances_.Build(all.subspan(literal_count), false) != PrefixCode::Built::kOk)
    return Refuse("invalid distances set");
  return true;
}

bool Deflate64Decoder::StartBlock() {
  std::uint32_t header = 0;
  if (!in_.Read(3, &header)) return false;
  last_block_ = (header & 1) != 0;
  switch (header >> 1) {
    case 0: {
      in_.AlignToByte();
      std::uint32_t length = 0;
      std::uint32_t complement = 0;
      if (!in_.Read(16, &length) || !in_.Read(16, &complement)) return false;
      if ((length ^ 0xffff) != complement) return Refuse("invalid stored block lengths");
      stored_left_ = length;
      state_ = State::kStored;
      return true;
    }
    case 1: {
      std::fill_n(lengths_.begin(), 144, 8);
      std::fill_n(lengths_.begin() + 144, 112, 9);
      std::fill_n(lengths_.begin() + 256, 24, 7);
      std::fill_n(lengths_.begin() + 280, 8, 8);
      std::fill_n(lengths_.begin() + 288, kDistanceCodes, 5);
      const std::span<const std::uint8_t> all(lengths_.data(), 288 + kDistanceCodes);
      literals_.Build(all.first(288), false);
      distances_.Build(all.subspan(288), false);
      state_ = State::kCoded;
      return true;
    }
    case 2:
      if (!ReadCodeLengths()) return false;
      state_ = State::kCoded;
      return true;
    default:
      return Refuse("invalid block type");
  }
}

// Decodes symbols of a coded block into out until a copy is pending, the block ends or out is
// full.
bool Deflate64Decoder::DecodeSymbols(std::span<std::uint8_t> out, std::size_t* done) {
  while (*done < out.size()) {
    const int symbol = literals_.Decode(in_, false);
    if (symbol == PrefixCode::kNoCode) return Refuse("invalid literal/length code");
    if (symbol < 0) return false;
    if (symbol < kEndOfBlock) {
      const auto byte = static_cast<std::uint8_t>(symbol);
      out[(*done)++] = byte;
      history_.Put(byte);
      continue;
    }
    if (symbol == kEndOfBlock) {
      state_ = last_block_ ? State::kEnd : State::kBlockStart;
      return true;
    }
    const auto length_code = static_cast<std::size_t>(symbol - 257);
    if (length_code >= kLengthCodes) return Refuse("invalid length code 286 or 287");
    std::uint32_t extra = 0;
    if (!in_.Read(kLengthExtra[length_code], &extra)) return false;
    const std::uint32_t length = kLengthBase[length_code] + extra;
    const int distance_symbol = distances_.Decode(in_, false);
    if (distance_symbol == PrefixCode::kNoCode) return Refuse("invalid distance code");
    if (distance_symbol < 0) return false;
    const auto distance_code = static_cast<std::size_t>(distance_symbol);
    if (!in_.Read(kDistanceExtra[distance_code], &extra)) return false;
    const std::uint32_t distance = kDistanceBase[distance_code] + extra;
    if (distance > history_.written()) return Refuse("invalid distance too far back");
    copy_left_ = length;
    copy_distance_ = distance;
    return true;
  }
  return true;
}

bool Deflate64Decoder::CopyStored(std::span<std::uint8_t> out, std::size_t* done) {
  if (stored_left_ == 0) {
    state_ = last_block_ ? State::kEnd : State::kBlockStart;
    return true;
  }
  const std::size_t take = std::min<std::size_t>(stored_left_, out.size() - *done);
  const std::size_t got = in_.ReadBytes(out.subspan(*done, take));
  for (std::size_t i = 0; i < got; ++i) history_.Put(out[*done + i]);
  *done += got;
  stored_left_ -= static_cast<std::uint32_t>(got);
  return got == take;
}

DecodeStatus Deflate64Decoder::Decode(std::span<std::uint8_t> out, std::size_t* produced) {
  *produced = 0;
  if (state_ == State::kFailed) return failure_;
  const std::span<std::uint8_t> room =
      out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_left_)));
  std::size_t done = 0;
  bool ok = true;
  while (ok) {
    if (copy_left_ > 0) {
      const std::size_t take = std::min<std::size_t>(copy_left_, room.size() - done);
      history_.CopyInto(copy_distance_, room.data() + done, take);
      done += take;
      copy_left_ -= static_cast<std::uint32_t>(take);
    }
    if (done == room.size() || state_ == State::kEnd) break;
    switch (state_) {
      case State::kBlockStart:
        ok = StartBlock();
        break;
      case State::kStored:
        ok = CopyStored(room, &done);
        break;
      case State::kCoded:
        ok = DecodeSymbols(room, &done);
        break;
      case State::kEnd:
      case State::kFailed:
        break;
    }
  }
  size_left_ -= done;
  *produced = done;
  if (!ok) return Fail();
  if (size_left_ == 0 || (state_ == State::kEnd && copy_left_ == 0)) return DecodeStatus::kEnd;
  return DecodeStatus::kMore;
}

std::unique_ptr<Decoder> MakeDeflate64Decoder(RawInput& input, const EntryParameters& entry) {
  return std::make_unique<Deflate64Decoder>(input, entry);
}

}  // namespace ruk::tools::ziparchive::methods

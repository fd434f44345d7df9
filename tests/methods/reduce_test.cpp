// Reduce streams made byte by byte for each compression factor: follower-set indexes and
// plain bytes, the escaped 144, short and long copies, copies from before the start.
#include <gtest/gtest.h>

#include <vector>

#include "tests/methods/made_streams.h"

namespace ruk::methods_test {
namespace {

using tools::ziparchive::methods::MakeReduceDecoder;

constexpr std::uint32_t kEscape = 144;

// Follower sets: 'a' is followed by 'b' or 'c'; every other set empty.
void PutFollowerSets(BitWriter& writer) {
  for (int byte = 255; byte >= 0; --byte) {
    if (byte == 'a') {
      writer.Put(2, 6);
      writer.Put('b', 8);
      writer.Put('c', 8);
    } else {
      writer.Put(0, 6);
    }
  }
}

struct Made {
  Bytes raw;
  Bytes expected;
};

// The inner bytes go out one by one: after 'a' as a set index or a flagged plain byte,
// elsewhere as plain bytes.
class ReduceWriter {
 public:
  explicit ReduceWriter(int factor) : factor_(factor) { PutFollowerSets(writer_); }
  void Inner(std::uint32_t byte) {
    if (last_ == 'a') {
      if (byte == 'b' || byte == 'c') {
        writer_.Put(0, 1);
        writer_.Put(byte == 'b' ? 0 : 1, 1);
      } else {
        writer_.Put(1, 1);
        writer_.Put(byte, 8);
      }
    } else {
      writer_.Put(byte, 8);
    }
    last_ = byte;
  }
  void Literal(std::uint32_t byte) {
    Inner(byte);
    if (byte == kEscape) Inner(0);
    made_.expected.push_back(static_cast<std::uint8_t>(byte));
  }
  void Copy(std::uint32_t distance, std::uint32_t length) {
    const std::uint32_t mask = 0xffu >> factor_;
    const std::uint32_t high = (distance - 1) >> 8;
    const std::uint32_t low_length = std::min(length - 3, mask);
    Inner(kEscape);
    Inner((high << (8 - factor_)) | low_length);
    if (low_length == mask) Inner(length - 3 - mask);
    Inner((distance - 1) & 0xff);
    AppendCopy(made_.expected, distance, length);
  }
  Made Finish() {
    made_.raw = writer_.Finish();
    return made_;
  }

 private:
  int factor_;
  BitWriter writer_;
  std::uint32_t last_ = 0;
  Made made_;
};

EntryParameters ReduceEntry(std::size_t size) {
  EntryParameters entry;
  entry.method = 5;
  entry.uncompressed_size = size;
  return entry;
}

class ReduceFactors : public ::testing::TestWithParam<int> {};

TEST_P(ReduceFactors, FollowersEscapesAndCopies) {
  const int factor = GetParam();
  ReduceWriter writer(factor);
  writer.Literal('a');
  writer.Literal('c');  // from the follower set of 'a'
  writer.Copy(257, 3);  // before the start: zeros
  writer.Literal('a');
  writer.Literal('q');      // a plain byte after 'a'
  writer.Literal(kEscape);  // the escape byte itself
  writer.Literal('a');
  writer.Literal('b');
  writer.Copy(3, 4);                            // overlapping
  writer.Copy(2, (0xffu >> factor) + 3 + 200);  // the longest low length, then more
  writer.Literal('z');
  writer.Copy(((0xffu >> (8 - factor)) << 8) + 256, 5);  // the farthest this factor reaches
  const Made made = writer.Finish();
  EntryParameters entry;
  entry.method = static_cast<std::uint16_t>(factor + 1);
  entry.uncompressed_size = made.expected.size();
  const Decoded decoded = DecodeBytes(MakeReduceDecoder, entry, made.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(decoded.bytes, made.expected);
}

INSTANTIATE_TEST_SUITE_P(Factors, ReduceFactors, ::testing::Values(1, 2, 3, 4));

// Follower sets where byte 0 (what the first byte follows) has `count` followers, the
// last three 'A', 'B', 'C'; then the indexes given, of two bits each.
Bytes SetsAndIndexes(std::uint32_t count, std::initializer_list<std::uint32_t> indexes) {
  BitWriter writer;
  for (int byte = 255; byte >= 0; --byte) {
    if (byte != 0) {
      writer.Put(0, 6);
      continue;
    }
    writer.Put(count, 6);
    for (std::uint32_t i = 3; i < count; ++i) writer.Put('z', 8);
    for (const char c : std::string("ABC")) writer.Put(static_cast<std::uint8_t>(c), 8);
  }
  for (const std::uint32_t index : indexes) {
    writer.Put(0, 1);
    writer.Put(index, count > 4 ? 6 : 2);
  }
  return writer.Finish();
}

// Each stream is sound but for the one fault named, which the reason names.
TEST(ReduceDecoder, InvalidStreamsAreDamagedForTheirReason) {
  struct Case {
    const char* reason;
    Bytes raw;  // of one byte, 'A'
  };
  const Case cases[] = {
      {"follower set of more than 32 bytes", SetsAndIndexes(33, {30})},
      {"follower index past its set", SetsAndIndexes(3, {3})},
      {"stream ends before its declared size", SetsAndIndexes(3, {})},
  };
  const Decoded sound = DecodeBytes(MakeReduceDecoder, ReduceEntry(1), SetsAndIndexes(3, {0}));
  EXPECT_EQ(sound.status, DecodeStatus::kEnd);
  EXPECT_EQ(sound.bytes, BytesOf("A"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Decoded decoded = DecodeBytes(MakeReduceDecoder, ReduceEntry(1), c.raw);
    EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
    EXPECT_EQ(decoded.reason, c.reason);
  }
}

}  // namespace
}  // namespace ruk::methods_test

// Shrink streams made code by code: the growing code size, the code being defined used at
// once, and the partial clearing with its freed codes used again lowest first.
#include <gtest/gtest.h>

#include <vector>

#include "tests/methods/made_streams.h"

namespace ruk::methods_test {
namespace {

using tools::ziparchive::methods::MakeShrinkDecoder;

struct Code {
  std::uint32_t value;
  int bits;
};

Bytes StreamOf(const std::vector<Code>& codes) {
  BitWriter writer;
  for (const Code& code : codes) writer.Put(code.value, code.bits);
  return writer.Finish();
}

EntryParameters ShrinkEntry(std::size_t size) {
  EntryParameters entry;
  entry.method = 1;
  entry.uncompressed_size = size;
  return entry;
}

// a, b, 257 = "ab", 259 defined by its own use = "aba"; wider codes; 259 again, defining
// 260 = "abaa"; the clearing frees the leaves 258 ("ba") and 260; 258 and then 260 are
// defined by their own use, as "abaa" and "abaaa".
const std::vector<Code> kGrowAndClear = {
    {'a', 9},  {'b', 9},  {257, 9}, {259, 9},  {256, 9},  {1, 9},
    {259, 10}, {256, 10}, {2, 10},  {258, 10}, {260, 10},
};
const char kGrowAndClearText[] = "abababaabaabaaabaaa";

TEST(ShrinkDecoder, GrowsCodesAndReusesClearedCodesLowestFirst) {
  const Bytes raw = StreamOf(kGrowAndClear);
  const Bytes expected = BytesOf(kGrowAndClearText);
  const Decoded decoded = DecodeBytes(MakeShrinkDecoder, ShrinkEntry(expected.size()), raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(decoded.bytes, expected);
}

TEST(ShrinkDecoder, UnzipReadsTheMadeStreamAlike) {
  const Bytes raw = StreamOf(kGrowAndClear);
  const Bytes expected = BytesOf(kGrowAndClearText);
  const PeerOutput peer = UnzipOf(ShrinkEntry(expected.size()), Crc32(expected), raw);
  ASSERT_TRUE(peer.ok) << peer.detail;
  EXPECT_EQ(peer.bytes, expected);
}

// Each stream is sound but for the one fault named, which the reason names.
TEST(ShrinkDecoder, InvalidCodesAreDamagedForTheirReason) {
  struct Case {
    const char* reason;
    std::vector<Code> codes;
  };
  const Case cases[] = {
      {"first code not a byte", {{300, 9}, {'a', 9}}},
      {"invalid control code", {{'a', 9}, {256, 9}, {3, 9}, {'b', 9}}},
      {"code size beyond 13 bits",
       {{'a', 9},
        {256, 9},
        {1, 9},
        {256, 10},
        {1, 10},
        {256, 11},
        {1, 11},
        {256, 12},
        {1, 12},
        {256, 13},
        {1, 13},
        {'b', 14}}},
      {"code not yet defined", {{'a', 9}, {'b', 9}, {400, 9}, {'c', 9}}},
      // The clearing frees 257 ("ab") and 258 ("bc"); 'd' defines 257 again, so 259 is free.
      {"code not yet defined",
       {{'a', 9}, {'b', 9}, {'c', 9}, {256, 9}, {2, 9}, {'d', 9}, {259, 9}, {'e', 9}}},
      // 257 ("ab") is cleared while it is the last code, then defined by its own use as its
      // own extension: the next use of it would never end.
      {"code defined through itself",
       {{'a', 9}, {'b', 9}, {257, 9}, {256, 9}, {2, 9}, {257, 9}, {257, 9}, {'c', 9}}},
      {"stream ends inside a control code", {{'a', 9}, {'b', 9}, {256, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Decoded decoded = DecodeBytes(MakeShrinkDecoder, ShrinkEntry(100), StreamOf(c.codes));
    EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
    EXPECT_EQ(decoded.reason, c.reason);
  }
}

}  // namespace
}  // namespace ruk::methods_test

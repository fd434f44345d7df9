// The decoders over real archives of each method: sizes and CRCs as their headers say, the
// same bytes as another unarchiver writes where one decodes the method, and the same result
// however small the reads and the room for output.
#include <gtest/gtest.h>

#include <string>

#include "tests/methods/method_stream.h"
#include "tests/tools/tool_run.h"

namespace ruk::methods_test {
namespace {

using tools_test::RunTool;
namespace methods = tools::ziparchive::methods;

struct CorpusCase {
  const char* archive;
  const char* entry;
  Factory factory;
  std::uint16_t method;
  bool unzip_decodes;  // whether Info-ZIP's unzip decodes the method, to compare with
};

const CorpusCase kCorpus[] = {
    {"shrink.zip", "FIRST.TXT", methods::MakeShrinkDecoder, 1, true},
    {"reduce.zip", "first.txt", methods::MakeReduceDecoder, 5, false},
    {"implode.zip", "first.txt", methods::MakeImplodeDecoder, 6, true},
    {"deflate64.zip", "binary.wmv", methods::MakeDeflate64Decoder, 9, true},
};

RawEntry FindEntry(const CorpusCase& c) {
  for (RawEntry& entry : ReadRawEntries(CorpusPath(c.archive))) {
    if (entry.name == c.entry) return entry;
  }
  ADD_FAILURE() << c.entry << " not in " << c.archive;
  return {};
}

class CorpusMethods : public ::testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override {
    if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusPath("");
  }
};

TEST_P(CorpusMethods, DecodesToTheSizeAndCrcOfItsHeaders) {
  const CorpusCase& c = GetParam();
  const RawEntry entry = FindEntry(c);
  ASSERT_EQ(entry.parameters.method, c.method);
  const Decoded decoded = DecodeBytes(c.factory, entry.parameters, entry.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(decoded.bytes.size(), entry.parameters.uncompressed_size);
  EXPECT_EQ(Crc32(decoded.bytes), entry.crc);
}

// Reduce has no other decoder to compare with; its CRC above is its check.
TEST(CorpusMethodsAgainstUnzip, SameBytesAsUnzipWrites) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus at " << CorpusPath("");
  for (const CorpusCase& c : kCorpus) {
    if (!c.unzip_decodes) continue;
    SCOPED_TRACE(c.archive);
    const auto peer = RunTool({"unzip", "-p", CorpusPath(c.archive), c.entry}, "/");
    ASSERT_EQ(peer.status, 0) << peer.output;
    const std::string& expected = peer.output;
    const RawEntry entry = FindEntry(c);
    const Decoded decoded = DecodeBytes(c.factory, entry.parameters, entry.raw);
    ASSERT_EQ(decoded.bytes.size(), expected.size());
    EXPECT_TRUE(
        std::equal(decoded.bytes.begin(), decoded.bytes.end(), expected.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));
  }
}

// Every state is left and resumed: one byte a read and a few bytes of room a call.
TEST_P(CorpusMethods, SmallReadsAndSmallRoomGiveTheSameBytes) {
  const CorpusCase& c = GetParam();
  const RawEntry entry = FindEntry(c);
  const Decoded whole = DecodeBytes(c.factory, entry.parameters, entry.raw);
  for (const auto& [in_chunk, out_chunk] : {std::pair{1, 1}, {1, 3}, {7, 1}, {3, 1000}}) {
    SCOPED_TRACE(testing::Message() << "reads of " << in_chunk << ", room " << out_chunk);
    // The large entry is cut to its first 200 KB, enough for many blocks.
    const bool large = entry.raw.size() > 300000;
    EntryParameters parameters = entry.parameters;
    if (large) parameters.uncompressed_size = 200000;
    const Decoded small =
        DecodeBytes(c.factory, parameters, entry.raw, static_cast<std::size_t>(in_chunk),
                    static_cast<std::size_t>(out_chunk));
    EXPECT_EQ(small.status, DecodeStatus::kEnd);
    ASSERT_EQ(small.bytes.size(), parameters.uncompressed_size);
    EXPECT_TRUE(std::equal(small.bytes.begin(), small.bytes.end(), whole.bytes.begin()));
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, CorpusMethods, ::testing::ValuesIn(kCorpus),
                         [](const ::testing::TestParamInfo<CorpusCase>& param) {
                           std::string name = param.param.archive;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace ruk::methods_test

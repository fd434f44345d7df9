// Damaged and unreadable raw streams: every decoder stops, never writes past the declared
// size, and never passes off a damaged stream as the entry's bytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/methods/method_stream.h"

namespace ruk::methods_test {
namespace {

namespace methods = tools::ziparchive::methods;

struct MethodArchive {
  const char* archive;
  Factory factory;
};

// Each archive name up to its dot becomes a test name, so names here have to differ in that part
// and keep it to letters, digits and underscores.
const MethodArchive kArchives[] = {
    {"shrink.zip", methods::MakeShrinkDecoder},
    {"reduce.zip", methods::MakeReduceDecoder},
    {"implode.zip", methods::MakeImplodeDecoder},
    {"deflate64.zip", methods::MakeDeflate64Decoder},
};

// Takes the first entry whose method is not 0, as a stored entry would give the decoder nothing to
// decode. ADD_FAILURE does not stop the test, so with no such entry the caller goes on with an
// empty one.
RawEntry CodedEntry(const MethodArchive& m) {
  for (RawEntry& entry : ReadRawEntries(CorpusPath(m.archive))) {
    if (entry.parameters.method != 0) return entry;
  }
  ADD_FAILURE() << "no coded entry in " << m.archive;
  return {};
}

// All three conditions count: a decoder may reach kEnd with the right number of wrong bytes, and
// then only the CRC tells them from the entry.
bool PassesAsTheEntry(const Decoded& decoded, const RawEntry& entry) {
  return decoded.status == DecodeStatus::kEnd &&
         decoded.bytes.size() == entry.parameters.uncompressed_size &&
         Crc32(decoded.bytes) == entry.crc;
}

class DamagedStreams : public ::testing::TestWithParam<MethodArchive> {};

TEST_P(DamagedStreams, TruncatedStreamIsNeverTheEntry) {
  const RawEntry entry = CodedEntry(GetParam());
  ASSERT_FALSE(entry.raw.empty());
  for (const double part : {0.0, 0.1, 0.5, 0.9}) {
    // Rounds down, so the cut is always shorter than the stream: 1005 bytes at 0.5 keep 502, and
    // 0.0 leaves no input at all.
    const auto cut = static_cast<std::size_t>(static_cast<double>(entry.raw.size()) * part);
    SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << entry.raw.size());
    const Decoded decoded =
        DecodeBytes(GetParam().factory, entry.parameters, std::span(entry.raw).first(cut));
    EXPECT_FALSE(PassesAsTheEntry(decoded, entry));
  }
}

TEST_P(DamagedStreams, FlippedBytesAreNeverTheEntry) {
  const RawEntry entry = CodedEntry(GetParam());
  for (const double part : {0.02, 0.3, 0.6, 0.8}) {
    // A fresh copy each round, so that one damaged byte is tested at a time.
    Bytes raw = entry.raw;
    const auto at = static_cast<std::size_t>(static_cast<double>(raw.size()) * part);
    SCOPED_TRACE(testing::Message() << "byte " << at << " of " << raw.size() << " flipped");
    // Inverts all eight bits, so the byte changes whatever it was.
    raw[at] ^= 0xff;
    const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, raw);
    EXPECT_FALSE(PassesAsTheEntry(decoded, entry));
  }
}

// A stream declared larger than it holds: the decoders without an end mark say it is
// damaged rather than making up the rest.
TEST_P(DamagedStreams, DeclaredSizeBeyondTheStreamIsNotReached) {
  RawEntry entry = CodedEntry(GetParam());
  entry.parameters.uncompressed_size += 1000;
  const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  EXPECT_LT(decoded.bytes.size(), entry.parameters.uncompressed_size);
  // Either an end or an error will do here, but the decoder may not be left still asking to go on.
  EXPECT_NE(decoded.status, DecodeStatus::kMore);
}

TEST_P(DamagedStreams, SmallerDeclaredSizeStopsThere) {
  RawEntry entry = CodedEntry(GetParam());
  // Decoded before the size is cut, as the reference for the prefix.
  const Decoded whole = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  entry.parameters.uncompressed_size /= 3;
  const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  // Fatal on a mismatch, because std::equal below has no end for whole.bytes and reads as many
  // bytes from it as decoded holds.
  ASSERT_EQ(decoded.bytes.size(), entry.parameters.uncompressed_size);
  EXPECT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), whole.bytes.begin()));
}

TEST_P(DamagedStreams, UnreadableArchiveIsAReadError) {
  const RawEntry entry = CodedEntry(GetParam());
  // Zero fails before any byte is delivered, half fails once decoding is under way; both have to
  // surface as kReadError, not as damage.
  for (const std::size_t fail_after : {std::size_t{0}, entry.raw.size() / 2}) {
    SCOPED_TRACE(testing::Message() << "reads fail after " << fail_after << " bytes");
    MemoryInput input(entry.raw, 64, fail_after);
    const auto decoder = GetParam().factory(input, entry.parameters);
    EXPECT_EQ(DecodeAll(*decoder, 512).status, DecodeStatus::kReadError);
  }
}

TEST_P(DamagedStreams, EmptyEntryEndsAtOnce) {
  RawEntry entry = CodedEntry(GetParam());
  // The raw stream stays complete, so the declared size alone has to end the decoding.
  entry.parameters.uncompressed_size = 0;
  const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_TRUE(decoded.bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, DamagedStreams, ::testing::ValuesIn(kArchives),
                         [](const ::testing::TestParamInfo<MethodArchive>& param) {
                           std::string name = param.param.archive;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace ruk::methods_test

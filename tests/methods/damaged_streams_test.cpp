// Damaged and unreadable raw streams: every decoder stops, never writes past the declared
// size, and never passes off a damaged stream as the entry's bytes. On the corpus archives
// where they lie beside the project, and on streams made here in every clone.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/encoders/implode_encoder.h"
#include "tests/encoders/reduce_encoder.h"
#include "tests/encoders/shrink_encoder.h"
#include "tests/methods/method_stream.h"
#include "tests/tools/tool_run.h"

namespace ruk::methods_test {
namespace {

namespace methods = tools::ziparchive::methods;

// One decoder and where its stream comes from. The archive name also gives the test its name,
// through NameOf.
struct MethodArchive {
  const char* archive;  // in the corpus, or the name of a made stream
  Factory factory;
  RawEntry (*make)();  // null for the corpus
};

// The first entry that is not stored (method 0), since a stored one would give the decoder nothing
// to decode.
RawEntry CorpusEntry(const MethodArchive& m) {
  for (RawEntry& entry : ReadRawEntries(CorpusPath(m.archive))) {
    if (entry.parameters.method != 0) return entry;
  }
  ADD_FAILURE() << "no coded entry in " << m.archive;
  return {};
}

// The fixed seed matters beyond repeatable runs: the encoders and Made each call this anew, and
// the size and CRC in the entry hold only if both get the same text. The last word is kept whole,
// so the length is 40000 to 40005 bytes.
Bytes Text() {
  std::mt19937 random(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  std::string text;
  while (text.size() < 40000) text += "t" + std::to_string(random() % 2000) + " ";
  return {text.begin(), text.end()};
}

// Wraps a raw stream as an entry. The stream must have been encoded from Text(), because the
// declared size and CRC are taken from there and not from raw.
RawEntry Made(std::uint16_t method, std::uint16_t flags, const Bytes& raw) {
  const Bytes text = Text();
  RawEntry entry;
  entry.name = "made";
  entry.parameters.method = method;
  entry.parameters.flags = flags;
  entry.parameters.compressed_size = raw.size();
  entry.parameters.uncompressed_size = text.size();
  entry.crc = Crc32(text);
  entry.raw = raw;
  return entry;
}

// Deflate64 as 7-Zip makes it.
RawEntry Deflate64Made() {
  const tools_test::TempDir dir;
  const Bytes text = Text();
  tools_test::WriteFile(dir / "made", std::string(text.begin(), text.end()));
  // Going through env lets 7zz be found on the PATH.
  const auto packed = tools_test::RunTool(
      {"/usr/bin/env", "7zz", "a", "-tzip", "-mm=Deflate64", "made.zip", "made"}, dir.path());
  // EXPECT rather than ASSERT, which googletest allows only in functions returning void.
  EXPECT_EQ(packed.status, 0) << packed.output;
  const std::vector<RawEntry> entries = ReadRawEntries(dir / "made.zip");
  if (entries.empty()) return {};
  return entries[0];
}

const MethodArchive kArchives[] = {
    {"shrink.zip", methods::MakeShrinkDecoder, nullptr},
    {"reduce.zip", methods::MakeReduceDecoder, nullptr},
    {"implode.zip", methods::MakeImplodeDecoder, nullptr},
    {"deflate64.zip", methods::MakeDeflate64Decoder, nullptr},
};

// The method number must agree with how the stream was encoded: reduce with factor 3 is method 4,
// one more than its factor. The lambdas capture nothing, so they convert to the plain function
// pointer in make.
const MethodArchive kMade[] = {
    {"shrink", methods::MakeShrinkDecoder,
     [] { return Made(1, 0, encoders::Shrink(Text(), 500)); }},
    {"reduce", methods::MakeReduceDecoder, [] { return Made(4, 0, encoders::Reduce(Text(), 3)); }},
    {"implode", methods::MakeImplodeDecoder,
     [] {
       // The same flags go to the encoder and into the entry, as the decoder learns the window
       // size and the literal tree from the entry alone.
       constexpr auto kFlags = encoders::kImplodeLargeWindow | encoders::kImplodeLiteralTree;
       return Made(6, kFlags, encoders::Implode(Text(), kFlags));
     }},
    {"deflate64", methods::MakeDeflate64Decoder, Deflate64Made},
};

RawEntry CodedEntry(const MethodArchive& m) {
  return m.make != nullptr ? m.make() : CorpusEntry(m);
}

// All three must hold. A damaged stream can still decode to an end at the right size, and then
// only the CRC tells it apart.
bool PassesAsTheEntry(const Decoded& decoded, const RawEntry& entry) {
  return decoded.status == DecodeStatus::kEnd &&
         decoded.bytes.size() == entry.parameters.uncompressed_size &&
         Crc32(decoded.bytes) == entry.crc;
}

class DamagedStreams : public ::testing::TestWithParam<MethodArchive> {
 protected:
  // Only the corpus cases are skipped without a corpus; the made streams run everywhere. A skip in
  // SetUp keeps the test's body from running.
  void SetUp() override {
    if (GetParam().make == nullptr && !HaveCorpus())
      GTEST_SKIP() << "no corpus at " << CorpusPath("");
  }
};

TEST_P(DamagedStreams, TruncatedStreamIsNeverTheEntry) {
  const RawEntry entry = CodedEntry(GetParam());
  // With an empty stream every cut would be 0 of 0 and prove nothing.
  ASSERT_FALSE(entry.raw.empty());
  for (const double part : {0.0, 0.1, 0.5, 0.9}) {
    // The cast rounds down, so half of 1001 bytes keeps 500. The part 0.0 gives the decoder no
    // input at all.
    const auto cut = static_cast<std::size_t>(static_cast<double>(entry.raw.size()) * part);
    SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << entry.raw.size());
    const Decoded decoded =
        DecodeBytes(GetParam().factory, entry.parameters, std::span(entry.raw).first(cut));
    // The status itself is left open: the decoder may report damage or end with other bytes, so
    // long as the result does not pass.
    EXPECT_FALSE(PassesAsTheEntry(decoded, entry));
  }
}

TEST_P(DamagedStreams, FlippedBytesAreNeverTheEntry) {
  const RawEntry entry = CodedEntry(GetParam());
  for (const double part : {0.02, 0.3, 0.6, 0.8}) {
    Bytes raw = entry.raw;
    const auto at = static_cast<std::size_t>(static_cast<double>(raw.size()) * part);
    SCOPED_TRACE(testing::Message() << "byte " << at << " of " << raw.size() << " flipped");
    // Turns over all eight bits, so the byte surely changes: 0x41 becomes 0xbe.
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
  // Ending short with kEnd is allowed, for a method whose stream has its own end mark; waiting for
  // more is not.
  EXPECT_NE(decoded.status, DecodeStatus::kMore);
}

TEST_P(DamagedStreams, SmallerDeclaredSizeStopsThere) {
  RawEntry entry = CodedEntry(GetParam());
  const Decoded whole = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  // Whole division: 40001 declared bytes become 13333. The stream is left as it is, so the decoder
  // has to stop by the declared size with input still unread.
  entry.parameters.uncompressed_size /= 3;
  const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  // Must stop the test on failure, since the comparison below reads as many bytes from whole as
  // decoded holds.
  ASSERT_EQ(decoded.bytes.size(), entry.parameters.uncompressed_size);
  EXPECT_TRUE(std::equal(decoded.bytes.begin(), decoded.bytes.end(), whole.bytes.begin()));
}

TEST_P(DamagedStreams, UnreadableArchiveIsAReadError) {
  const RawEntry entry = CodedEntry(GetParam());
  // Fails on the very first read, then halfway, when some bytes have already been decoded. Neither
  // may be reported as damage, which would blame the stream for a failed read.
  for (const std::size_t fail_after : {std::size_t{0}, entry.raw.size() / 2}) {
    SCOPED_TRACE(testing::Message() << "reads fail after " << fail_after << " bytes");
    MemoryInput input(entry.raw, 64, fail_after);
    const auto decoder = GetParam().factory(input, entry.parameters);
    EXPECT_EQ(DecodeAll(*decoder, 512).status, DecodeStatus::kReadError);
  }
}

// An input that says it gave more than there was room for cannot be believed.
class OverclaimingInput : public RawInput {
 public:
  std::ptrdiff_t Read(std::span<std::uint8_t> out) override {
    // Writes nothing and claims one byte too many: 65 for a room of 64. A decoder has to check the
    // count before using it, or it would read past its own buffer.
    return static_cast<std::ptrdiff_t>(out.size()) + 1;
  }
};

TEST_P(DamagedStreams, InputGivingMoreThanAskedIsAReadError) {
  const RawEntry entry = CodedEntry(GetParam());
  OverclaimingInput input;
  const auto decoder = GetParam().factory(input, entry.parameters);
  EXPECT_EQ(DecodeAll(*decoder, 512).status, DecodeStatus::kReadError);
}

TEST_P(DamagedStreams, EmptyEntryEndsAtOnce) {
  RawEntry entry = CodedEntry(GetParam());
  // Only the declared size is cleared; the coded bytes stay, and none of them may come out.
  entry.parameters.uncompressed_size = 0;
  const Decoded decoded = DecodeBytes(GetParam().factory, entry.parameters, entry.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_TRUE(decoded.bytes.empty());
}

// Drops the extension, as googletest takes only letters, digits and underscores in these names:
// deflate64.zip becomes deflate64. A made stream has no dot, so find gives npos and substr keeps
// the whole name.
std::string NameOf(const ::testing::TestParamInfo<MethodArchive>& param) {
  const std::string name = param.param.archive;
  return name.substr(0, name.find('.'));
}

// The prefixes Methods and Made keep the two sets apart, since both hold a case named shrink.
INSTANTIATE_TEST_SUITE_P(Methods, DamagedStreams, ::testing::ValuesIn(kArchives), NameOf);
INSTANTIATE_TEST_SUITE_P(Made, DamagedStreams, ::testing::ValuesIn(kMade), NameOf);

}  // namespace
}  // namespace ruk::methods_test

// The methods decoded over packaged libraries, through the dispatch: streams made by 7zz and
// zstd, decoded whatever the reads and the room; refused above the memory cap; damaged
// streams and failing reads stopped without passing the declared size.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/methods/method_stream.h"
#include "tests/tools/tool_run.h"
#include "tools/ziparchive/methods/dispatch.h"

namespace ruk::methods_test {
namespace {

using tools_test::Shell;
using tools_test::ShellWithCheck;
using tools_test::TempDir;
namespace methods = tools::ziparchive::methods;

// Words from a small vocabulary: text that compresses, and far larger than the 64 KiB or
// 1 MiB dictionaries and models the streams below are made with.
std::string Text(std::size_t words) {
  std::mt19937 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  std::string text;
  for (std::size_t i = 0; i < words; ++i) {
    const auto word = static_cast<std::uint32_t>(random() % 700);
    text += "w" + std::to_string(word * word % 9973) + (i % 13 == 12 ? ".\n" : " ");
  }
  return text;
}

struct Maker {
  const char* label;
  std::uint16_t method;
  const char* command;  // makes A.ZIP of text.txt in the test's directory
};

const Maker kMakers[] = {
    {"lzma", 14, "7zz a -tzip -m0=LZMA:d=1m A.ZIP text.txt"},
    {"lzma_without_end_marker", 14, "7zz a -tzip -m0=LZMA:d=1m:eos=off A.ZIP text.txt"},
    {"xz", 95, "7zz a -tzip -m0=XZ:d=1m A.ZIP text.txt"},
    {"ppmd", 98, "7zz a -tzip -m0=PPMd:mem=1m:o=6 A.ZIP text.txt"},
    {"zstd", 93,
     "zstd -q --zstd=wlog=20 -c text.txt > text.zst && $CHECK raw A.ZIP 0 text.txt 93 "
     "text.txt text.zst"},
};

class LibraryMethods : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override {
    text_ = Text(200000);
    tools_test::WriteFile(dir_ / "text.txt", text_);
    const auto made = ShellWithCheck(GetParam().command + std::string(" > /dev/null"), dir_.path());
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<RawEntry> entries = ReadRawEntries(dir_ / "A.ZIP");
    ASSERT_EQ(entries.size(), 1u);
    entry_ = entries[0];
    ASSERT_EQ(entry_.parameters.method, GetParam().method);
  }

  static Decoded Decode(const EntryParameters& entry, std::span<const std::uint8_t> raw,
                        std::uint64_t cap = methods::kMemoryCap, std::size_t in_chunk = 4096,
                        std::size_t out_chunk = 65536) {
    return DecodeByMethod(entry, raw, cap, in_chunk, out_chunk);
  }

  bool IsText(const Bytes& bytes) const {
    return bytes.size() == text_.size() && std::equal(bytes.begin(), bytes.end(), text_.begin());
  }

  TempDir dir_;
  std::string text_;
  RawEntry entry_;
};

TEST_P(LibraryMethods, DecodesWhateverTheReadsAndRoom) {
  EXPECT_TRUE(methods::DecodesMethod(GetParam().method));
  for (const auto& [in_chunk, out_chunk] :
       {std::pair<std::size_t, std::size_t>{4096, 65536}, {1, 1}, {1, 7}, {5, 1}, {65536, 300}}) {
    SCOPED_TRACE(testing::Message() << "reads of " << in_chunk << ", room " << out_chunk);
    const Decoded decoded =
        Decode(entry_.parameters, entry_.raw, methods::kMemoryCap, in_chunk, out_chunk);
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
    EXPECT_TRUE(IsText(decoded.bytes)) << decoded.bytes.size();
    EXPECT_EQ(Crc32(decoded.bytes), entry_.crc);
  }
}

// The streams ask for 1 MiB of dictionary, window or model: refused under a smaller cap.
TEST_P(LibraryMethods, RefusedAboveTheMemoryCap) {
  const Decoded refused = Decode(entry_.parameters, entry_.raw, std::uint64_t{512} << 10);
  EXPECT_EQ(refused.status, DecodeStatus::kDictionaryTooLarge);
  EXPECT_TRUE(refused.bytes.empty());
  const Decoded taken = Decode(entry_.parameters, entry_.raw, std::uint64_t{1} << 20);
  EXPECT_EQ(taken.status, DecodeStatus::kEnd);
  EXPECT_TRUE(IsText(taken.bytes));
}

// Cut anywhere, a stream never yields the whole entry as if sound.
TEST_P(LibraryMethods, TruncatedStreamNeverEndsSound) {
  const std::size_t size = entry_.raw.size();
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{9},
        std::size_t{20}, size / 3, size / 2, size - 8, size - 1}) {
    SCOPED_TRACE(testing::Message() << "cut to " << cut << " of " << size);
    const Decoded decoded = Decode(entry_.parameters, std::span(entry_.raw).first(cut));
    EXPECT_NE(decoded.status, DecodeStatus::kMore);
    EXPECT_FALSE(decoded.status == DecodeStatus::kEnd && IsText(decoded.bytes));
  }
}

// Flipped bytes: damage with its reason or other bytes (which the CRC then catches), never
// more than declared.
TEST_P(LibraryMethods, FlippedBytesNeverPassTheDeclaredSize) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    Bytes raw = entry_.raw;
    for (int flips = 0; flips < 1 + round % 4; ++flips)
      raw[random() % raw.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
    const Decoded decoded = Decode(entry_.parameters, raw);
    EXPECT_NE(decoded.status, DecodeStatus::kMore);
    EXPECT_TRUE(decoded.status != DecodeStatus::kDamaged || !decoded.reason.empty());
    if (decoded.status == DecodeStatus::kEnd && IsText(decoded.bytes)) continue;  // harmless
    EXPECT_TRUE(decoded.status != DecodeStatus::kEnd || Crc32(decoded.bytes) != entry_.crc);
  }
}

TEST_P(LibraryMethods, DeclaredSizeSmallerThanTheStreamIsDamage) {
  EntryParameters parameters = entry_.parameters;
  parameters.uncompressed_size -= 1000;
  const Decoded decoded = Decode(parameters, entry_.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
  EXPECT_NE(decoded.reason, "");  // the library's word where it tells the size
  EXPECT_LE(decoded.bytes.size(), parameters.uncompressed_size);
}

TEST_P(LibraryMethods, FailingReadIsAReadError) {
  MemoryInput input(entry_.raw, 4096, entry_.raw.size() / 2);
  const auto decoder = methods::MakeDecoder(input, entry_.parameters);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(DecodeAll(*decoder).status, DecodeStatus::kReadError);
}

INSTANTIATE_TEST_SUITE_P(Streams, LibraryMethods, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<Maker>& param) {
                           return std::string(param.param.label);
                         });

TEST(Dispatch, KnowsEveryMethodBesideLibzipsOwn) {
  for (const int method : {1, 2, 3, 4, 5, 6, 9, 14, 93, 95, 98}) {
    EXPECT_TRUE(methods::DecodesMethod(static_cast<std::uint16_t>(method))) << method;
    const Bytes none(1);
    MemoryInput input(none);
    methods::EntryParameters entry;
    entry.method = static_cast<std::uint16_t>(method);
    EXPECT_NE(methods::MakeDecoder(input, entry), nullptr) << method;
  }
  for (const int method : {0, 7, 8, 10, 12, 13, 96, 97, 99}) {
    EXPECT_FALSE(methods::DecodesMethod(static_cast<std::uint16_t>(method))) << method;
    const Bytes none(1);
    MemoryInput input(none);
    methods::EntryParameters entry;
    entry.method = static_cast<std::uint16_t>(method);
    EXPECT_EQ(methods::MakeDecoder(input, entry), nullptr) << method;
  }
}

// An LZMA stream may declare a dictionary of up to 4 GiB; only what the entry's size needs is
// held, and only that is held against the cap.
TEST(Dispatch, LzmaDictionaryCappedByTheEntrysSize) {
  const TempDir dir;
  tools_test::WriteFile(dir / "text.txt", Text(20000));
  ASSERT_EQ(Shell("7zz a -tzip -m0=LZMA:d=64k A.ZIP text.txt > /dev/null", dir.path()).status, 0);
  RawEntry entry = ReadRawEntries(dir / "A.ZIP").at(0);
  for (std::size_t i = 5; i < 9; ++i) entry.raw[i] = i == 8 ? 0x40 : 0;  // 1 GiB
  MemoryInput input(entry.raw);
  const auto sound = methods::MakeDecoder(input, entry.parameters);
  const Decoded decoded = DecodeAll(*sound);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(Crc32(decoded.bytes), entry.crc);
  // The same stream declaring an entry larger than the cap: refused before any allocation.
  entry.parameters.uncompressed_size = methods::kMemoryCap + 1;
  MemoryInput again(entry.raw);
  const auto refused = methods::MakeDecoder(again, entry.parameters);
  EXPECT_EQ(DecodeAll(*refused).status, DecodeStatus::kDictionaryTooLarge);
}

// Where the general-purpose bits cannot be read (they come to the decoder as 0), a stream
// with the end marker still decodes to its declared size.
TEST(Dispatch, LzmaEndMarkerWithoutItsBitDecodesToTheDeclaredSize) {
  const TempDir dir;
  const std::string text = Text(20000);
  tools_test::WriteFile(dir / "text.txt", text);
  ASSERT_EQ(Shell("7zz a -tzip -m0=LZMA:d=64k A.ZIP text.txt > /dev/null", dir.path()).status, 0);
  RawEntry entry = ReadRawEntries(dir / "A.ZIP").at(0);
  ASSERT_EQ(entry.parameters.flags & 2, 2);
  entry.parameters.flags = 0;
  MemoryInput input(entry.raw);
  const auto decoder = methods::MakeDecoder(input, entry.parameters);
  const Decoded decoded = DecodeAll(*decoder);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(Crc32(decoded.bytes), entry.crc);
}

}  // namespace
}  // namespace ruk::methods_test

// Deflate64: what sets it apart from deflate in streams made block by block (checked with
// unzip too), archives 7-Zip makes of a few sizes compared with what it extracts, and the
// block errors.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/methods/made_streams.h"
#include "tests/tools/tool_run.h"

namespace ruk::methods_test {
namespace {

using tools::ziparchive::methods::MakeDeflate64Decoder;
using tools_test::Shell;
using tools_test::TempDir;

EntryParameters Deflate64Entry(std::size_t size) {
  EntryParameters entry;
  entry.method = 9;
  entry.uncompressed_size = size;
  return entry;
}

// Fixed-code symbols, each code sent from its most significant bit.
void PutFixedLiteral(BitWriter& writer, std::uint32_t symbol) {
  if (symbol < 144)
    writer.PutCode(0x30 + symbol, 8);
  else if (symbol < 256)
    writer.PutCode(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    writer.PutCode(symbol - 256, 7);
  else
    writer.PutCode(0xc0 + symbol - 280, 8);
}

void PutStored(BitWriter& writer, std::span<const std::uint8_t> bytes, bool last) {
  writer.Put(last ? 1 : 0, 1);
  writer.Put(0, 2);
  const Bytes aligned = writer.Finish();  // stored blocks start on a byte
  writer = BitWriter();
  for (const std::uint8_t byte : aligned) writer.Put(byte, 8);
  writer.Put(static_cast<std::uint32_t>(bytes.size()), 16);
  writer.Put(static_cast<std::uint32_t>(bytes.size()) ^ 0xffff, 16);
  for (const std::uint8_t byte : bytes) writer.Put(byte, 8);
}

struct Made {
  Bytes raw;
  Bytes expected;
};

// 64 KB of stored bytes, then copies that only deflate64 has: distance codes 31 (the full
// window) and 30, and length code 285 with its 16 extra bits.
Made MadeStream() {
  Made made;
  std::mt19937 random(9);
  made.expected.resize(65536);
  for (std::uint8_t& byte : made.expected) byte = static_cast<std::uint8_t>(random());
  BitWriter writer;
  PutStored(writer, std::span(made.expected).first(40000), false);
  PutStored(writer, std::span(made.expected).subspan(40000), false);
  writer.Put(1, 1);  // the last block, fixed codes
  writer.Put(1, 2);
  PutFixedLiteral(writer, 257);  // length 3
  writer.PutCode(31, 5);
  writer.Put(65536 - 49153, 14);
  AppendCopy(made.expected, 65536, 3);
  PutFixedLiteral(writer, 258);  // length 4
  writer.PutCode(30, 5);
  writer.Put(40000 - 32769, 14);
  AppendCopy(made.expected, 40000, 4);
  PutFixedLiteral(writer, 'x');
  made.expected.push_back('x');
  PutFixedLiteral(writer, 285);
  writer.Put(1000, 16);  // length 1003
  writer.PutCode(0, 5);  // distance 1
  AppendCopy(made.expected, 1, 1003);
  PutFixedLiteral(writer, 256);
  made.raw = writer.Finish();
  return made;
}

TEST(Deflate64Decoder, FullWindowDistancesAndLongLengths) {
  const Made made = MadeStream();
  const Decoded decoded =
      DecodeBytes(MakeDeflate64Decoder, Deflate64Entry(made.expected.size()), made.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_TRUE(decoded.bytes == made.expected);
}

// One last block of fixed codes holding only its end.
TEST(Deflate64Decoder, EmptyStreamEnds) {
  BitWriter writer;
  writer.Put(3, 3);
  PutFixedLiteral(writer, 256);
  const Bytes raw = writer.Finish();
  const Decoded decoded = DecodeBytes(MakeDeflate64Decoder, Deflate64Entry(0), raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_TRUE(decoded.bytes.empty());
  const PeerOutput peer = UnzipOf(Deflate64Entry(0), 0, raw);
  ASSERT_TRUE(peer.ok) << peer.detail;
  EXPECT_TRUE(peer.bytes.empty());
}

TEST(Deflate64Decoder, UnzipReadsTheMadeStreamAlike) {
  const Made made = MadeStream();
  const PeerOutput peer =
      UnzipOf(Deflate64Entry(made.expected.size()), Crc32(made.expected), made.raw);
  ASSERT_TRUE(peer.ok) << peer.detail;
  EXPECT_TRUE(peer.bytes == made.expected);
}

// The code lengths of the code of code lengths.
void PutThreeBits(BitWriter& w, std::initializer_list<std::uint32_t> lengths) {
  for (const std::uint32_t length : lengths) w.Put(length, 3);
}

// A block of dynamic codes (the last unless said) with the lengths given, sent one by one
// through a code of the code lengths where 8 is '0', 0 is '10', 4 is '110' and 9 is '111'.
void PutDynamicHeader(BitWriter& w, const std::vector<std::uint8_t>& literal_lengths,
                      const std::vector<std::uint8_t>& distance_lengths, bool last = true) {
  w.Put(last ? 5 : 4, 3);
  w.Put(static_cast<std::uint32_t>(literal_lengths.size() - 257), 5);
  w.Put(static_cast<std::uint32_t>(distance_lengths.size() - 1), 5);
  w.Put(12 - 4, 4);  // in their order: 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4
  PutThreeBits(w, {0, 0, 0, 2, 1, 0, 3, 0, 0, 0, 0, 3});
  for (const auto* lengths : {&literal_lengths, &distance_lengths}) {
    for (const std::uint8_t length : *lengths) {
      if (length == 8) w.PutCode(0, 1);
      if (length == 0) w.PutCode(2, 2);
      if (length == 4) w.PutCode(6, 3);
      if (length == 9) w.PutCode(7, 3);
    }
  }
}

// 0-253 of 8 bits, then `nines` of 9.
std::vector<std::uint8_t> Literals(std::size_t nines) {
  std::vector<std::uint8_t> lengths(254, 8);
  lengths.resize(254 + nines, 9);
  return lengths;
}

// The codes of the header above with Literals(4) and one distance code: 'a', length 3 from
// distance 1 (codes 257 and the distance's 0000), the block's end.
void PutAaaa(BitWriter& w) {
  w.PutCode('a', 8);
  w.PutCode(511, 9);
  w.PutCode(0, 4);
  w.PutCode(510, 9);
}

TEST(Deflate64Decoder, DynamicCodesAsMadeHere) {
  BitWriter writer;
  PutDynamicHeader(writer, Literals(4), {4});
  PutAaaa(writer);
  const Decoded decoded = DecodeBytes(MakeDeflate64Decoder, Deflate64Entry(4), writer.Finish());
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(decoded.bytes, BytesOf("aaaa"));
}

// Fixed, dynamic, stored and fixed blocks in turn: each block reads with its own codes, and a
// copy reaches back across the blocks before it. Read with every room, from one byte up.
TEST(Deflate64Decoder, BlocksOfEveryKindInTurn) {
  BitWriter writer;
  writer.Put(2, 3);  // fixed codes
  PutFixedLiteral(writer, 'x');
  PutFixedLiteral(writer, 'y');
  PutFixedLiteral(writer, 256);
  PutDynamicHeader(writer, Literals(4), {4}, false);
  PutAaaa(writer);
  PutStored(writer, BytesOf("zz"), false);
  writer.Put(3, 3);              // the last block, fixed codes
  PutFixedLiteral(writer, 258);  // length 4
  writer.PutCode(5, 5);          // distance 7, and its extra bit: 8, back to the first block
  writer.Put(1, 1);
  PutFixedLiteral(writer, 256);
  const Bytes raw = writer.Finish();
  const Bytes expected = BytesOf("xyaaaazzxyaa");
  for (const std::size_t room : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
    SCOPED_TRACE(testing::Message() << "room " << room);
    const Decoded decoded =
        DecodeBytes(MakeDeflate64Decoder, Deflate64Entry(expected.size()), raw, 1, room);
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
    EXPECT_EQ(decoded.bytes, expected);
  }
  const PeerOutput peer = UnzipOf(Deflate64Entry(expected.size()), Crc32(expected), raw);
  ASSERT_TRUE(peer.ok) << peer.detail;
  EXPECT_EQ(peer.bytes, expected);
}

// Each stream is sound but for the one fault named, which the reason names.
TEST(Deflate64Decoder, InvalidBlocksAreDamagedForTheirReason) {
  struct Case {
    const char* reason;
    std::size_t size;  // declared
    void (*write)(BitWriter&);
  };
  const Case cases[] = {
      {"invalid block type", 1,
       [](BitWriter& w) {
         w.Put(7, 3);
         PutFixedLiteral(w, 'a');
         PutFixedLiteral(w, 256);
       }},
      {"invalid stored block lengths", 5,
       [](BitWriter& w) {
         w.Put(1, 3);
         w.Put(0, 5);
         w.Put(5, 16);
         w.Put(5, 16);
         for (const char c : std::string("bytes")) w.Put(static_cast<std::uint8_t>(c), 8);
       }},
      {"invalid distance too far back", 4,
       [](BitWriter& w) {
         w.Put(3, 3);
         PutFixedLiteral(w, 'a');
         PutFixedLiteral(w, 257);
         w.PutCode(1, 5);  // distance 2
         PutFixedLiteral(w, 256);
       }},
      {"invalid length code 286 or 287", 4,
       [](BitWriter& w) {
         w.Put(3, 3);
         PutFixedLiteral(w, 'a');
         PutFixedLiteral(w, 286);
         w.PutCode(0, 5);
         PutFixedLiteral(w, 256);
       }},
      {"too many length or distance symbols", 4,
       [](BitWriter& w) {
         PutDynamicHeader(w, Literals(33), {4});  // 287 literal and length codes
         PutAaaa(w);
       }},
      {"invalid code lengths set", 4,
       [](BitWriter& w) {
         w.Put(5, 3);
         w.Put(1, 5);
         w.Put(0, 5);
         w.Put(0, 4);
         PutThreeBits(w, {1, 1, 1, 0});  // three 1-bit codes
         PutAaaa(w);
       }},
      {"invalid code lengths code", 4,
       [](BitWriter& w) {
         w.Put(5, 3);
         w.Put(1, 5);
         w.Put(0, 5);
         w.Put(0, 4);
         PutThreeBits(w, {0, 0, 0, 1});  // only 0, as '0'
         w.PutCode(1, 1);
         PutAaaa(w);
       }},
      {"invalid bit length repeat: nothing before it", 4,
       [](BitWriter& w) {
         w.Put(5, 3);
         w.Put(1, 5);
         w.Put(0, 5);
         w.Put(12 - 4, 4);
         // 16 is '0' (its 2 bits after it), 8 '10', 9 '110', 4 '111'.
         PutThreeBits(w, {1, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 3});
         w.PutCode(0, 1);
         w.Put(0, 2);  // three of the length before the first
         for (int i = 3; i < 254; ++i) w.PutCode(2, 2);
         for (int i = 254; i < 258; ++i) w.PutCode(6, 3);
         w.PutCode(7, 3);
         PutAaaa(w);
       }},
      {"invalid bit length repeat: past the last length", 4,
       [](BitWriter& w) {
         w.Put(5, 3);
         w.Put(1, 5);
         w.Put(0, 5);
         w.Put(12 - 4, 4);
         PutThreeBits(w, {1, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 3});
         for (int i = 0; i < 254; ++i) w.PutCode(2, 2);
         for (int i = 254; i < 256; ++i) w.PutCode(6, 3);
         w.PutCode(0, 1);
         w.Put(3, 2);  // six more 9s where three lengths are left
         PutAaaa(w);
       }},
      {"invalid code -- missing end-of-block", 4,
       [](BitWriter& w) {
         std::vector<std::uint8_t> literals = Literals(4);
         literals[256] = 0;
         PutDynamicHeader(w, literals, {4});
         PutAaaa(w);
       }},
      {"invalid literal/lengths set", 4,
       [](BitWriter& w) {
         std::vector<std::uint8_t> literals = Literals(4);
         literals[0] = 4;  // 16 codes' room more than there is
         PutDynamicHeader(w, literals, {4});
         PutAaaa(w);
       }},
      {"invalid distances set", 4,
       [](BitWriter& w) {
         PutDynamicHeader(w, Literals(4), std::vector<std::uint8_t>(17, 4));
         PutAaaa(w);
       }},
      {"invalid literal/length code", 4,
       [](BitWriter& w) {
         PutDynamicHeader(w, Literals(3), {4});  // 9-bit code 511 left free
         w.PutCode('a', 8);
         w.PutCode(511, 9);
         w.PutCode(0, 4);
         w.PutCode(510, 9);
       }},
      {"invalid distance code", 4,
       [](BitWriter& w) {
         PutDynamicHeader(w, Literals(4), {4});  // one distance code, 0000
         w.PutCode('a', 8);
         w.PutCode(511, 9);
         w.PutCode(15, 4);
         w.PutCode(510, 9);
       }},
      {"stream ends inside a block", 100,
       [](BitWriter& w) {
         w.Put(3, 3);
         PutFixedLiteral(w, 'a');
       }},
      {"stream ends inside a block", 4,
       [](BitWriter& w) {
         w.Put(5, 3);
         w.Put(1, 5);
         w.Put(0, 5);
         w.Put(12 - 4, 4);
         PutThreeBits(w, {0, 0, 0, 2, 1, 0, 3, 0, 0, 0, 0, 3});
         for (int i = 0; i < 10; ++i) w.PutCode(0, 1);  // ten of the 259 lengths
       }},
      {"stream ends inside a block", 5,
       [](BitWriter& w) {
         w.Put(3, 3);
         PutFixedLiteral(w, 200);
         PutFixedLiteral(w, 201);
         PutFixedLiteral(w, 257);
         w.Put(0, 4);  // of the distance's 5 bits
       }},
      {"stream ends inside a block", 10,
       [](BitWriter& w) {
         w.Put(1, 3);
         w.Put(0, 5);
         w.Put(10, 16);
         w.Put(10 ^ 0xffff, 16);
         for (const char c : std::string("half")) w.Put(static_cast<std::uint8_t>(c), 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    BitWriter writer;
    c.write(writer);
    const Decoded decoded =
        DecodeBytes(MakeDeflate64Decoder, Deflate64Entry(c.size), writer.Finish());
    EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
    EXPECT_EQ(decoded.reason, c.reason);
  }
}

// Files of several sizes and kinds, up to past the window, packed by 7-Zip. (It stores an
// empty file rather than code it: the empty stream is among the made ones.)
TEST(Deflate64Decoder, SameBytesAs7ZipExtracts) {
  const TempDir dir;
  std::mt19937 random(64);
  struct File {
    std::string name;
    std::string bytes;
  };
  std::vector<File> files = {{"short.txt", "deflate64 deflate64 deflate64 deflate64\n"}};
  // Text-like bytes whose repeats lie up to 60 KB back, a long run of one byte, and noise
  // repeated 50 KB later, which only a window past 32 KB compresses.
  std::string text;
  while (text.size() < 400000) {
    if (text.size() > 70000 && random() % 4 == 0) {
      const std::size_t back = 33000 + random() % 27000;
      text += text.substr(text.size() - back, 50 + random() % 400);
    } else {
      for (int i = 0; i < 40; ++i) text.push_back(static_cast<char>('a' + random() % 20));
    }
  }
  files.push_back({"repeats.txt", text});
  files.push_back({"run.bin", std::string(300000, 'r')});
  std::string noise(50000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  files.push_back({"noise.bin", noise + noise + noise});
  std::string names;
  for (const File& file : files) {
    tools_test::WriteFile(dir / file.name, file.bytes);
    names += " " + file.name;
  }
  const auto packed = Shell("7zz a -tzip -mm=Deflate64 packed.zip" + names, dir.path());
  ASSERT_EQ(packed.status, 0) << packed.output;
  const std::vector<RawEntry> entries = ReadRawEntries(dir / "packed.zip");
  ASSERT_EQ(entries.size(), files.size());
  for (const RawEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.parameters.method, 9);
    const auto extracted = Shell("7zz x -so packed.zip " + entry.name + " > out.bin", dir.path());
    ASSERT_EQ(extracted.status, 0) << extracted.output;
    const std::string expected = tools_test::ReadFile(dir / "out.bin");
    ASSERT_TRUE(expected == tools_test::ReadFile(dir / entry.name));
    const Decoded decoded = DecodeBytes(MakeDeflate64Decoder, entry.parameters, entry.raw);
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
    EXPECT_EQ(decoded.bytes.size(), expected.size());
    EXPECT_TRUE(std::string(decoded.bytes.begin(), decoded.bytes.end()) == expected);
  }
}

}  // namespace
}  // namespace ruk::methods_test

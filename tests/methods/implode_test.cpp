// Implode streams made symbol by symbol for the four kinds (4 KB or 8 KB window, with or
// without the literal tree), checked against the expected bytes and against unzip; and the
// trees that cannot be.
#include <gtest/gtest.h>

#include <string>

#include "tests/methods/made_streams.h"

namespace ruk::methods_test {
namespace {

using tools::ziparchive::methods::MakeImplodeDecoder;

constexpr std::uint16_t kLargeWindow = 1u << 1;
constexpr std::uint16_t kLiteralTree = 1u << 2;

// Trees where every value has the same length: the literal tree 8 bits, the others 6. Such a
// tree gives value v the code (2^bits - 1 - v).
void PutEvenTree(BitWriter& writer, int values, int bits) {
  const int runs = values / 16;
  writer.Put(static_cast<std::uint32_t>(runs - 1), 8);
  for (int i = 0; i < runs; ++i) writer.Put((15u << 4) | static_cast<std::uint32_t>(bits - 1), 8);
}

void PutEven(BitWriter& writer, std::uint32_t value, int bits) {
  writer.PutCode((1u << bits) - 1 - value, bits);
}

class ImplodeWriter {
 public:
  explicit ImplodeWriter(std::uint16_t flags)
      : literal_tree_((flags & kLiteralTree) != 0),
        low_bits_((flags & kLargeWindow) != 0 ? 7 : 6),
        shortest_(literal_tree_ ? 3 : 2) {
    if (literal_tree_) PutEvenTree(writer_, 256, 8);
    PutEvenTree(writer_, 64, 6);
    PutEvenTree(writer_, 64, 6);
  }
  void Literal(std::uint8_t byte) {
    writer_.Put(1, 1);
    if (literal_tree_)
      PutEven(writer_, byte, 8);
    else
      writer_.Put(byte, 8);
    expected_.push_back(byte);
  }
  void Copy(std::uint32_t distance, std::uint32_t length) {
    writer_.Put(0, 1);
    writer_.Put(distance - 1, low_bits_);
    PutEven(writer_, (distance - 1) >> low_bits_, 6);
    const std::uint32_t code = std::min(length - shortest_, 63u);
    PutEven(writer_, code, 6);
    if (code == 63) writer_.Put(length - shortest_ - 63, 8);
    AppendCopy(expected_, distance, length);
  }
  std::uint32_t window() const { return 64u << low_bits_; }
  std::uint32_t shortest() const { return shortest_; }
  Bytes Finish() { return writer_.Finish(); }
  const Bytes& expected() const { return expected_; }

 private:
  BitWriter writer_;
  bool literal_tree_;
  int low_bits_;
  std::uint32_t shortest_;
  Bytes expected_;
};

struct Kind {
  const char* name;
  std::uint16_t flags;
};
const Kind kKinds[] = {
    {"window4k", 0},
    {"window8k", kLargeWindow},
    {"window4kLiteralTree", kLiteralTree},
    {"window8kLiteralTree", kLargeWindow | kLiteralTree},
};

struct MadeImplode {
  EntryParameters entry;
  Bytes raw;
  Bytes expected;
};

MadeImplode Make(std::uint16_t flags) {
  ImplodeWriter writer(flags);
  for (const char c : std::string("imploded ")) writer.Literal(static_cast<std::uint8_t>(c));
  writer.Copy(9, writer.shortest());             // the shortest copy
  writer.Copy(5, writer.shortest() + 63 + 200);  // the long length's extra byte
  writer.Copy(writer.window(), 20);              // from before the start: zeros
  for (int i = 0; i < 300; ++i) writer.Literal(static_cast<std::uint8_t>(i * 7));
  writer.Copy(writer.window() - 1, 30);  // far back inside the window
  writer.Copy(1, 10);
  MadeImplode made;
  made.entry.method = 6;
  made.entry.flags = flags;
  made.raw = writer.Finish();
  made.expected = writer.expected();
  made.entry.uncompressed_size = made.expected.size();
  return made;
}

class ImplodeKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(ImplodeKinds, DecodesEachKind) {
  const MadeImplode made = Make(GetParam().flags);
  const Decoded decoded = DecodeBytes(MakeImplodeDecoder, made.entry, made.raw);
  EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
  EXPECT_EQ(decoded.bytes, made.expected);
}

TEST_P(ImplodeKinds, UnzipReadsTheMadeStreamAlike) {
  const MadeImplode made = Make(GetParam().flags);
  const PeerOutput peer = UnzipOf(made.entry, Crc32(made.expected), made.raw);
  ASSERT_TRUE(peer.ok) << peer.detail;
  EXPECT_EQ(peer.bytes, made.expected);
}

// The window and the tree kind come from the flags: read with the other flags the stream is
// not the same bytes.
TEST_P(ImplodeKinds, FlagsDecideTheReading) {
  const MadeImplode made = Make(GetParam().flags);
  for (const Kind& other : kKinds) {
    if (other.flags == GetParam().flags) continue;
    SCOPED_TRACE(other.name);
    EntryParameters entry = made.entry;
    entry.flags = other.flags;
    EXPECT_NE(DecodeBytes(MakeImplodeDecoder, entry, made.raw).bytes, made.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImplodeKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           return std::string(param.param.name);
                         });

// Streams that end inside a code, each where a mistaken reading would still reach the
// declared size: inside a literal's code, inside a distance's code with one real bit left
// that a length tree with a 1-bit code would read, inside a length's code (with the literal
// tree, whose shortest copy of 3 would make a failed length's copy 1 byte long).
TEST(ImplodeDecoder, StreamEndingInsideACodeIsDamaged) {
  struct Case {
    const char* what;
    std::uint16_t flags;
    std::size_t size;  // declared
    void (*write)(BitWriter&);
  };
  const Case cases[] = {
      {"inside a literal", kLiteralTree, 2,
       [](BitWriter& w) {
         PutEvenTree(w, 256, 8);
         PutEvenTree(w, 64, 6);
         PutEvenTree(w, 64, 6);
         w.Put(1, 1);
         PutEven(w, 'a', 8);
         w.Put(1, 1);
         w.Put(0, 6);  // of 8
       }},
      {"inside a distance", 0, 8,
       [](BitWriter& w) {
         // Length 0 is 1 bit, 1 to 62 are 7 bits, 63 is 6 bits.
         for (const std::uint32_t byte : {5u, 0x00u, 0xf6u, 0xf6u, 0xf6u, 0xd6u, 0x05u})
           w.Put(byte, 8);
         PutEvenTree(w, 64, 6);
         for (const char c : std::string("abcdef")) {
           w.Put(1, 1);
           w.Put(static_cast<std::uint8_t>(c), 8);
         }
         w.Put(0, 1);
         w.Put(0, 6);
         w.Put(7, 3);  // of 6
       }},
      {"inside a length", kLiteralTree, 2,
       [](BitWriter& w) {
         PutEvenTree(w, 256, 8);
         PutEvenTree(w, 64, 6);
         PutEvenTree(w, 64, 6);
         w.Put(1, 1);
         PutEven(w, 'a', 8);
         w.Put(0, 1);
         w.Put(0, 6);
         PutEven(w, 0, 6);
         w.Put(0, 2);  // of 6
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter writer;
    c.write(writer);
    EntryParameters entry;
    entry.method = 6;
    entry.flags = c.flags;
    entry.uncompressed_size = c.size;
    const Decoded decoded = DecodeBytes(MakeImplodeDecoder, entry, writer.Finish());
    EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
    EXPECT_EQ(decoded.reason, "stream ends before its declared size");
  }
}

// Each stream is sound but for the one fault named, which the reason names: a length tree
// of 64 values, an even distance tree, and ten literals.
TEST(ImplodeDecoder, TreesThatAreNoCodeAreDamagedForTheirReason) {
  struct Case {
    const char* reason;
    Bytes tree;  // the length tree
  };
  const Case cases[] = {
      {"invalid length tree: too few values", {0, 0xf5}},  // 16 of 64
      {"invalid length tree: too many values", {4, 0xf5, 0xf5, 0xf5, 0xf5, 0x05}},
      {"invalid length tree: over-subscribed", {3, 0xf4, 0xf5, 0xf5, 0xf5}},  // 16 of 5 bits
      {"invalid length tree: incomplete", {3, 0xf6, 0xf5, 0xf5, 0xf5}},       // 16 of 7 bits
      {"stream ends before its declared size", {3, 0xf5, 0xf5, 0xf5, 0xf5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    BitWriter writer;
    for (const std::uint8_t byte : c.tree) writer.Put(byte, 8);
    PutEvenTree(writer, 64, 6);
    const bool cut = std::string(c.reason).starts_with("stream ends");
    for (int i = 0; i < (cut ? 9 : 10); ++i) {
      writer.Put(1, 1);
      writer.Put('a', 8);
    }
    EntryParameters entry;
    entry.method = 6;
    entry.uncompressed_size = 10;
    const Decoded decoded = DecodeBytes(MakeImplodeDecoder, entry, writer.Finish());
    EXPECT_EQ(decoded.status, DecodeStatus::kDamaged);
    EXPECT_EQ(decoded.reason, c.reason);
  }
}

}  // namespace
}  // namespace ruk::methods_test

// Every hand-written decoder over what the test encoders make of inputs of several shapes:
// the same bytes back, whatever the reads and the room, and the same bytes as unzip writes
// where it decodes the method. The shapes reach each feature: a shrink table filled and
// partially cleared, reduce's sets of every size and long copies, implode's long copies and
// its trees of every kind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/encoders/implode_encoder.h"
#include "tests/encoders/reduce_encoder.h"
#include "tests/encoders/shrink_encoder.h"
#include "tests/methods/made_streams.h"

namespace ruk::methods_test {
namespace {

namespace methods = tools::ziparchive::methods;

// Text from a vocabulary of made-up words, with runs and far repeats.
Bytes Text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  Bytes text;
  while (text.size() < size) {
    const auto kind = random() % 20;
    if (kind == 0) {
      text.insert(text.end(), 300 + random() % 400, static_cast<std::uint8_t>('a' + random() % 26));
    } else if (kind == 1 && text.size() > 9000) {
      AppendCopy(text, 4000 + random() % 4000, 20 + random() % 200);
    } else {
      const auto word = random() % 900;
      for (const char c : "w" + std::to_string(word * word % 7919) + (word % 9 == 0 ? ".\n" : " "))
        if (c != '\0') text.push_back(static_cast<std::uint8_t>(c));
    }
  }
  text.resize(size);
  return text;
}

Bytes Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same bytes every run
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

struct Shape {
  const char* name;
  Bytes bytes;
};

std::vector<Shape> Shapes() {
  Bytes escapes(5000);
  for (std::size_t i = 0; i < escapes.size(); ++i)
    escapes[i] = i % 3 == 0 ? 144 : static_cast<std::uint8_t>(i / 7);
  return {
      {"empty", {}},
      {"one_byte", {'x'}},
      {"text", Text(60000, 1)},
      {"large_text", Text(400000, 2)},  // fills the shrink table more than once
      {"noise", Noise(20000, 3)},
      {"one_run", Bytes(70000, 'r')},
      {"escape_bytes", escapes},
  };
}

struct Method {
  const char* name;
  EntryParameters entry;
  Bytes (*encode)(std::span<const std::uint8_t>);
  bool compare_with_unzip;  // whether unzip decodes what the encoder makes
};

EntryParameters Entry(std::uint16_t method, std::uint16_t flags = 0) {
  EntryParameters entry;
  entry.method = method;
  entry.flags = flags;
  return entry;
}

using encoders::kImplodeLargeWindow;
using encoders::kImplodeLiteralTree;

const Method kMethods[] = {
    {"shrink", Entry(1), [](std::span<const std::uint8_t> d) { return encoders::Shrink(d); }, true},
    // unzip refuses some streams cleared long before their table is full, where this
    // decoder reads them as they were made: which reading is right is open.
    {"shrink_cleared_often", Entry(1),
     [](std::span<const std::uint8_t> d) { return encoders::Shrink(d, 300); }, false},
    {"reduce1", Entry(2), [](std::span<const std::uint8_t> d) { return encoders::Reduce(d, 1); },
     false},
    {"reduce2", Entry(3), [](std::span<const std::uint8_t> d) { return encoders::Reduce(d, 2); },
     false},
    {"reduce3", Entry(4), [](std::span<const std::uint8_t> d) { return encoders::Reduce(d, 3); },
     false},
    {"reduce4", Entry(5), [](std::span<const std::uint8_t> d) { return encoders::Reduce(d, 4); },
     false},
    {"implode4k", Entry(6), [](std::span<const std::uint8_t> d) { return encoders::Implode(d, 0); },
     true},
    {"implode8k", Entry(6, kImplodeLargeWindow),
     [](std::span<const std::uint8_t> d) { return encoders::Implode(d, kImplodeLargeWindow); },
     true},
    {"implode4k_literal_tree", Entry(6, kImplodeLiteralTree),
     [](std::span<const std::uint8_t> d) { return encoders::Implode(d, kImplodeLiteralTree); },
     true},
    {"implode8k_literal_tree", Entry(6, kImplodeLargeWindow | kImplodeLiteralTree),
     [](std::span<const std::uint8_t> d) {
       return encoders::Implode(d, kImplodeLargeWindow | kImplodeLiteralTree);
     },
     true},
};

class RoundTrip : public ::testing::TestWithParam<Method> {
 protected:
  static Factory FactoryOf(const EntryParameters& entry) {
    if (entry.method == 1) return methods::MakeShrinkDecoder;
    if (entry.method == 6) return methods::MakeImplodeDecoder;
    return methods::MakeReduceDecoder;
  }
  static EntryParameters EntryFor(const Method& m, const Bytes& bytes, const Bytes& raw) {
    EntryParameters entry = m.entry;
    entry.uncompressed_size = bytes.size();
    entry.compressed_size = raw.size();
    return entry;
  }
};

TEST_P(RoundTrip, DecodesWhatWasEncoded) {
  const Method& m = GetParam();
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const Bytes raw = m.encode(shape.bytes);
    const EntryParameters entry = EntryFor(m, shape.bytes, raw);
    const Decoded decoded = DecodeBytes(FactoryOf(entry), entry, raw);
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
    EXPECT_TRUE(decoded.bytes == shape.bytes)
        << decoded.bytes.size() << " of " << shape.bytes.size() << ": " << decoded.reason;
  }
}

// Every state is left and resumed: one byte a read and a few bytes of room a call.
TEST_P(RoundTrip, SmallReadsAndSmallRoomGiveTheSameBytes) {
  const Method& m = GetParam();
  const Bytes text = Text(30000, 4);
  const Bytes raw = m.encode(text);
  const EntryParameters entry = EntryFor(m, text, raw);
  for (const auto& [in_chunk, out_chunk] : {std::pair{1, 1}, {1, 3}, {7, 1}, {3, 1000}}) {
    SCOPED_TRACE(testing::Message() << "reads of " << in_chunk << ", room " << out_chunk);
    const Decoded decoded =
        DecodeBytes(FactoryOf(entry), entry, raw, static_cast<std::size_t>(in_chunk),
                    static_cast<std::size_t>(out_chunk));
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
    EXPECT_TRUE(decoded.bytes == text);
  }
}

// Reduce has no other decoder here to compare with; its round trip above is its check.
using RoundTripAgainstUnzip = RoundTrip;

TEST_P(RoundTripAgainstUnzip, SameBytesAsUnzipWrites) {
  const Method& m = GetParam();
  for (const Shape& shape : Shapes()) {
    SCOPED_TRACE(shape.name);
    const Bytes raw = m.encode(shape.bytes);
    const PeerOutput peer = UnzipOf(EntryFor(m, shape.bytes, raw), Crc32(shape.bytes), raw);
    ASSERT_TRUE(peer.ok) << peer.detail;
    EXPECT_TRUE(peer.bytes == shape.bytes);
  }
}

std::string NameOf(const ::testing::TestParamInfo<Method>& param) {
  return param.param.name;
}

std::vector<Method> UnzipDecodes() {
  std::vector<Method> decoded;
  for (const Method& m : kMethods) {
    if (m.compare_with_unzip) decoded.push_back(m);
  }
  return decoded;
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::ValuesIn(kMethods), NameOf);
INSTANTIATE_TEST_SUITE_P(Methods, RoundTripAgainstUnzip, ::testing::ValuesIn(UnzipDecodes()),
                         NameOf);

}  // namespace
}  // namespace ruk::methods_test

// The bzip2 decoder, its blocks shared out among threads, against libbz2 reading each stream
// whole: the same bytes whatever the helpers, the reads and the room, a block marker's bits
// found inside a block passed over, and a damaged stream refused exactly when a single reading
// refuses it.
#include "tools/ziparchive/methods/bzip2_decoder.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/methods/method_stream.h"

namespace ruk::methods_test {
namespace {

namespace methods = tools::ziparchive::methods;

Bytes Compressed(const Bytes& data, int level) {
  Bytes out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned>(out.size());
  Bytes in = data;
  in.push_back(0);  // never empty: libbz2 refuses a null source
  const int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                                              reinterpret_cast<char*>(in.data()),
                                              static_cast<unsigned>(data.size()), level, 0, 0);
  EXPECT_EQ(status, BZ_OK);
  out.resize(size);
  return out;
}

// libbz2's own reading of the whole stream, or nullopt when it refuses it.
std::optional<Bytes> ReadWhole(const Bytes& stream, std::size_t most) {
  Bytes out(most + 1);
  auto size = static_cast<unsigned>(out.size());
  Bytes in = stream;
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                 reinterpret_cast<char*>(in.data()),
                                 static_cast<unsigned>(in.size()), 0, 0) != BZ_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

Decoded Decode(const Bytes& stream, std::size_t size, const methods::Bzip2Sharing& sharing,
               std::size_t in_chunk = 65536, std::size_t out_chunk = 65536) {
  MemoryInput input(stream, in_chunk);
  EntryParameters entry;
  entry.method = 12;
  entry.compressed_size = stream.size();
  entry.uncompressed_size = size;
  const auto decoder = methods::MakeBzip2Decoder(input, entry, sharing);
  EXPECT_NE(decoder, nullptr);
  if (decoder == nullptr) return {};
  Decoded decoded = DecodeAll(*decoder, out_chunk);
  EXPECT_LE(input.consumed(), stream.size());
  return decoded;
}

methods::Bzip2Sharing Helpers(std::size_t helpers, std::vector<std::uint64_t> stray = {}) {
  methods::Bzip2Sharing sharing;
  sharing.helpers = helpers;
  sharing.stray_starts = std::move(stray);
  return sharing;
}

// Text of words, random bytes, and runs long enough that one block gives more bytes than a
// helper keeps.
Bytes Made(const std::string& kind, std::size_t size) {
  std::mt19937 random(11);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same bytes every run
  Bytes bytes;
  while (bytes.size() < size) {
    if (kind == "text") {
      const std::string word = "w" + std::to_string(random() % 5000 * 7 % 9973) + " ";
      bytes.insert(bytes.end(), word.begin(), word.end());
    } else if (kind == "random") {
      bytes.push_back(static_cast<std::uint8_t>(random()));
    } else {
      bytes.insert(bytes.end(), 4 + random() % 252, static_cast<std::uint8_t>(random()));
    }
  }
  bytes.resize(size);
  return bytes;
}

struct Shape {
  const char* kind;
  std::size_t size;
  int level;
};

TEST(Bzip2Decoder, GivesTheBytesWhateverTheHelpersReadsAndRoom) {
  for (const Shape& shape :
       {Shape{"text", 0, 9}, Shape{"text", 1, 9}, Shape{"text", 3000000, 1},
        Shape{"text", 5000000, 9}, Shape{"random", 600000, 2}, Shape{"runs", 30000000, 9}}) {
    const Bytes data = Made(shape.kind, shape.size);
    const Bytes stream = Compressed(data, shape.level);
    for (const std::size_t helpers : {0u, 1u, 3u}) {
      for (const auto& [in_chunk, out_chunk] : {std::pair{std::size_t{65536}, std::size_t{65536}},
                                                std::pair{std::size_t{1000}, std::size_t{777}}}) {
        if (shape.size > 5000000 && in_chunk < 65536) continue;  // the same, only slower
        SCOPED_TRACE(std::string(shape.kind) + " " + std::to_string(shape.size) + " level " +
                     std::to_string(shape.level) + " helpers " + std::to_string(helpers) +
                     " reads " + std::to_string(in_chunk));
        const Decoded decoded = Decode(stream, data.size(), Helpers(helpers), in_chunk, out_chunk);
        EXPECT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.reason;
        EXPECT_TRUE(decoded.bytes == data);
      }
    }
  }
}

// Bits taken for block starts inside blocks, as a match of the marker in a block's data
// would be: next to a block's own marker, just before the next one, and all over.
TEST(Bzip2Decoder, PassesOverAMarkerFoundInsideABlock) {
  const Bytes data = Made("text", 2500000);
  const Bytes stream = Compressed(data, 1);  // blocks of 100 KB
  std::vector<std::uint64_t> stray;
  for (std::uint64_t at = 33; at < stream.size() * 8; at += 9973) stray.push_back(at);
  for (const std::uint64_t at : {33u, 34u, 80u, 81u, 200u}) stray.push_back(at);
  for (const std::size_t helpers : {0u, 3u}) {
    const Decoded decoded = Decode(stream, data.size(), Helpers(helpers, stray));
    EXPECT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.reason;
    EXPECT_TRUE(decoded.bytes == data);
  }
}

// Cut and flipped: refused where libbz2 reading it whole refuses it, else the same bytes.
TEST(Bzip2Decoder, DamagedStreamIsRefusedAsASingleReadingRefusesIt) {
  const Bytes data = Made("text", 400000);
  const Bytes stream = Compressed(data, 1);
  std::mt19937 random(5);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same damage every run
  std::vector<Bytes> damaged;
  for (const std::size_t keep : {std::size_t{1}, std::size_t{3}, std::size_t{9}, std::size_t{40},
                                 stream.size() / 2, stream.size() - 5, stream.size() - 1})
    damaged.emplace_back(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
  for (int i = 0; i < 60; ++i) {
    Bytes flipped = stream;
    flipped[random() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    damaged.push_back(std::move(flipped));
  }
  Bytes trailing = stream;
  trailing.insert(trailing.end(), {'B', 'Z', 'h', '9', 1, 2, 3});
  damaged.push_back(trailing);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::optional<Bytes> whole = ReadWhole(damaged[i], data.size());
    const Decoded decoded = Decode(damaged[i], data.size(), Helpers(2), 4096, 65536);
    if (i + 1 == damaged.size()) {
      // What follows the stream's end is not read as part of it.
      EXPECT_EQ(decoded.status, DecodeStatus::kEnd);
      EXPECT_TRUE(decoded.bytes == data);
      continue;
    }
    EXPECT_EQ(decoded.status, whole ? DecodeStatus::kEnd : DecodeStatus::kDamaged)
        << decoded.reason;
    if (whole) {
      EXPECT_TRUE(decoded.bytes == *whole);
    }
  }
}

TEST(Bzip2Decoder, FailedReadIsAReadError) {
  const Bytes data = Made("text", 2000000);
  const Bytes stream = Compressed(data, 1);
  for (const std::size_t fail_after : {std::size_t{0}, std::size_t{100}, stream.size() / 2}) {
    MemoryInput input(stream, 4096, fail_after);
    EntryParameters entry;
    entry.method = 12;
    entry.compressed_size = stream.size();
    entry.uncompressed_size = data.size();
    const auto decoder = methods::MakeBzip2Decoder(input, entry, Helpers(2));
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(DecodeAll(*decoder).status, DecodeStatus::kReadError) << fail_after;
  }
}

}  // namespace
}  // namespace ruk::methods_test

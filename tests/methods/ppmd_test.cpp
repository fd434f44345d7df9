// The PPMd decoder against 7zz's encoder: orders, model sizes and both restoration methods
// over text, skewed random bytes, runs and every byte value, byte for byte whatever the reads
// and the room (the small models fill up, so that both ways of restoring the model are
// taken); then each damage refused with its reason. (7zz stores what PPMd would not shrink:
// empty and tiny entries come from the methods corpus and the damage table.)
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/methods/method_stream.h"
#include "tests/tools/tool_run.h"
#include "tools/ziparchive/methods/dispatch.h"

namespace ruk::methods_test {
namespace {

using tools_test::Shell;
using tools_test::TempDir;
namespace methods = tools::ziparchive::methods;

constexpr std::uint16_t kPpmd = 98;

// Words of a skewed vocabulary, as prose compresses; then bytes of every value.
std::string Text(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  std::vector<std::string> words;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    for (auto n = 2 + random() % 8; n > 0; --n) word += "etaoinshrdlucmfwyp"[random() % 18];
    words.push_back(word);
  }
  std::string text;
  while (text.size() < bytes) {
    const auto pick = static_cast<std::size_t>(random() % words.size());
    text += words[pick * pick / words.size()] + (random() % 11 == 0 ? ".\n" : " ");
  }
  return text;
}

// Random bytes, half of them from a few values, so that PPMd still shrinks them.
std::string Random(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(random() % 2 == 0 ? random() & 0xff : random() % 4);
  return out;
}

// Every byte value, in a shuffled order, again and again.
std::string AllValues(unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::string order(256, '\0');
  for (int i = 0; i < 256; ++i) order[static_cast<std::size_t>(i)] = static_cast<char>(i);
  std::shuffle(order.begin(), order.end(), random);
  std::string out;
  for (int i = 0; i < 40; ++i) out += order;
  return out;
}

// Runs of one byte, short cycles and random stretches: contexts that stay binary long, and
// the rescaling of counts that grow past their limit.
std::string Mixed(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  std::string out;
  while (out.size() < bytes) {
    const auto kind = random() % 3;
    const std::size_t length = 1 + random() % 3000;
    for (std::size_t i = 0; i < length; ++i) {
      if (kind == 0) out += static_cast<char>(0x41);
      if (kind == 1) out += static_cast<char>(i % 251);
      if (kind == 2) out += static_cast<char>(random() & 0xff);
    }
  }
  return out;
}

struct Contents {
  const char* name;
  std::string bytes;
};

const std::vector<Contents>& Files() {
  static const std::vector<Contents> files = {
      {"text.txt", Text(400000, 3)},
      {"random.bin", Random(70000, 4)},
      {"mixed.bin", Mixed(250000, 5)},
      {"all.bin", AllValues(6)},
      {"short.txt", "a short text, a short text, a short text, a short text."}};
  return files;
}

struct Shape {
  int order;
  int megabytes;
  int level;  // 7zz restarts the model below level 7, else cuts it down
};

std::vector<RawEntry> Make(const TempDir& dir, const Shape& shape) {
  std::string names;
  for (const Contents& file : Files()) {
    tools_test::WriteFile(dir / file.name, file.bytes);
    names += std::string(" ") + file.name;
  }
  const std::string command = "7zz a -tzip -mm=PPMd -mo=" + std::to_string(shape.order) +
                              " -mmem=" + std::to_string(shape.megabytes) +
                              "m -mx=" + std::to_string(shape.level) + " A.ZIP" + names +
                              " > /dev/null";
  EXPECT_EQ(Shell(command, dir.path()).status, 0) << command;
  return ReadRawEntries(dir / "A.ZIP");
}

Decoded Decode(const EntryParameters& entry, std::span<const std::uint8_t> raw,
               std::size_t in_chunk = 4096, std::size_t out_chunk = 65536,
               std::uint64_t cap = methods::kMemoryCap) {
  return DecodeByMethod(entry, raw, cap, in_chunk, out_chunk);
}

class PpmdShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(PpmdShapes, DecodesWhat7zzEncoded) {
  const TempDir dir;
  const std::vector<RawEntry> entries = Make(dir, GetParam());
  ASSERT_EQ(entries.size(), Files().size());
  for (const RawEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    ASSERT_EQ(entry.parameters.method, kPpmd);
    ASSERT_GE(entry.raw.size(), 2U);
    const unsigned word = entry.raw[0] | unsigned{entry.raw[1]} << 8;
    EXPECT_EQ(static_cast<int>((word & 0x0f) + 1), GetParam().order);
    EXPECT_EQ(word >> 12, GetParam().level >= 7 ? 1U : 0U);  // both restorations are made
    const auto file = std::find_if(Files().begin(), Files().end(),
                                   [&](const Contents& c) { return entry.name == c.name; });
    ASSERT_NE(file, Files().end());
    const Bytes expected(file->bytes.begin(), file->bytes.end());
    for (const auto& [in_chunk, out_chunk] :
         {std::pair<std::size_t, std::size_t>{4096, 65536}, {1, 3}, {65536, 1}}) {
      if (in_chunk != 4096 && expected.size() > 100000) continue;  // the slow reads: small ones
      SCOPED_TRACE(testing::Message() << "reads of " << in_chunk << ", room " << out_chunk);
      const Decoded decoded = Decode(entry.parameters, entry.raw, in_chunk, out_chunk);
      EXPECT_EQ(decoded.status, DecodeStatus::kEnd) << decoded.reason;
      EXPECT_TRUE(decoded.bytes == expected) << decoded.bytes.size() << " of " << expected.size();
      EXPECT_EQ(Crc32(decoded.bytes), entry.crc);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, PpmdShapes,
                         ::testing::Values(Shape{2, 1, 5}, Shape{3, 1, 9}, Shape{6, 1, 5},
                                           Shape{8, 2, 9}, Shape{16, 1, 9}, Shape{16, 1, 5},
                                           Shape{4, 16, 5}, Shape{12, 3, 9}),
                         [](const ::testing::TestParamInfo<Shape>& param) {
                           return "order" + std::to_string(param.param.order) + "_" +
                                  std::to_string(param.param.megabytes) + "mb_level" +
                                  std::to_string(param.param.level);
                         });

struct Damage {
  const char* label;
  void (*apply)(RawEntry&);
  DecodeStatus status;
  const char* reason;
};

void SetWord(RawEntry& entry, unsigned word) {
  entry.raw[0] = static_cast<std::uint8_t>(word & 0xff);
  entry.raw[1] = static_cast<std::uint8_t>(word >> 8);
}
unsigned Word(const RawEntry& entry) {
  return entry.raw[0] | unsigned{entry.raw[1]} << 8;
}

const Damage kDamages[] = {
    {"one byte", [](RawEntry& e) { e.raw.resize(1); }, DecodeStatus::kDamaged,
     "stream ends inside its parameters"},
    {"order 1", [](RawEntry& e) { SetWord(e, Word(e) & ~0x0fU); }, DecodeStatus::kDamaged,
     "invalid model parameters"},
    {"restoration 3", [](RawEntry& e) { SetWord(e, (Word(e) & 0x0fff) | 0x3000); },
     DecodeStatus::kDamaged, "invalid model parameters"},
    {"restoration 2", [](RawEntry& e) { SetWord(e, (Word(e) & 0x0fff) | 0x2000); },
     DecodeStatus::kDamaged, "restoration method 2 is not supported"},
    {"no code", [](RawEntry& e) { e.raw.resize(4); }, DecodeStatus::kDamaged,
     "stream ends before its declared size"},
    {"code of all ones", [](RawEntry& e) { std::fill_n(e.raw.begin() + 2, 4, 0xff); },
     DecodeStatus::kDamaged, "invalid range coder start"},
    {"cut in the middle", [](RawEntry& e) { e.raw.resize(e.raw.size() / 2); },
     DecodeStatus::kDamaged, "stream ends before its declared size"},
    {"last byte cut", [](RawEntry& e) { e.raw.pop_back(); }, DecodeStatus::kDamaged,
     "stream ends before its end mark"},
    {"declared larger", [](RawEntry& e) { e.parameters.uncompressed_size += 10; },
     DecodeStatus::kDamaged, "stream ends before its declared size"},
    {"declared smaller", [](RawEntry& e) { e.parameters.uncompressed_size -= 1; },
     DecodeStatus::kDamaged, "data past the declared size"},
    {"model of 256 MiB", [](RawEntry& e) { SetWord(e, Word(e) | 0x0ff0); },
     DecodeStatus::kDictionaryTooLarge, ""},
};

class PpmdDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(PpmdDamage, RefusedWithItsReason) {
  static const std::vector<RawEntry> entries = [] {
    const TempDir dir;
    return Make(dir, Shape{6, 1, 5});
  }();
  RawEntry entry = *std::find_if(entries.begin(), entries.end(),
                                 [](const RawEntry& e) { return e.name == "text.txt"; });
  GetParam().apply(entry);
  // The cap a little under 256 MiB: the largest model a stream can name is refused.
  const Decoded decoded = Decode(entry.parameters, entry.raw, 4096, 65536, methods::kMemoryCap - 1);
  EXPECT_EQ(decoded.status, GetParam().status);
  EXPECT_EQ(decoded.reason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Streams, PpmdDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& param) {
                           std::string name = param.param.label;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Bytes flipped anywhere: whatever the model makes of them, never more than declared, never
// past the input, and a failure always in words.
TEST(PpmdFlips, NeverPassTheDeclaredSizeOrTheInput) {
  const TempDir dir;
  const std::vector<RawEntry> entries = Make(dir, Shape{8, 1, 9});
  std::mt19937 random(13);  // NOLINT(cert-msc32-c,cert-msc51-cpp)
  for (const RawEntry& sound : entries) {
    for (int round = 0; round < 12; ++round) {
      RawEntry entry = sound;
      const std::size_t at = 2 + random() % (entry.raw.size() - 2);
      entry.raw[at] ^= static_cast<std::uint8_t>(1 + random() % 255);
      const Decoded decoded = Decode(entry.parameters, entry.raw, 1 + random() % 5000);
      EXPECT_NE(decoded.status, DecodeStatus::kMore);
      EXPECT_TRUE(decoded.status != DecodeStatus::kDamaged || !decoded.reason.empty());
    }
  }
}

}  // namespace
}  // namespace ruk::methods_test

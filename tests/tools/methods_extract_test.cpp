// The unarchiver over entries of every compression method: real archives, archives made by
// 7zz and zstd compared with what 7zz extracts, damaged streams, the caps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/encoders/implode_encoder.h"
#include "tests/encoders/reduce_encoder.h"
#include "tests/encoders/shrink_encoder.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkunzip = RUK_PKUNZIP;
const std::string kMethods = std::string(RUK_ZIPCORPUS) + "/methods";

// Starts from 0, so an empty string gives 0, which is what the corpus row for empty.file expects.
// The length goes through zlib's uInt, so the input has to stay below 4 GiB.
std::uint32_t Crc(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool Have7zz() {
  return Shell("command -v 7zz > /dev/null", "/").status == 0;
}

struct CorpusEntry {
  const char* archive;
  const char* entry;
  std::size_t size;
  std::uint32_t crc;
};

// As the corpus's README lists them.
const CorpusEntry kCorpus[] = {
    {"shrink.zip", "FIRST.TXT", 1092, 0x22957a6e},
    {"reduce.zip", "first.txt", 1092, 0x22957a6e},
    {"implode.zip", "first.txt", 1092, 0x22957a6e},
    {"deflate64.zip", "binary.wmv", 2703788, 0x2c1e17a6},
    {"deflate64.zip", "empty.file", 0, 0},
    {"deflate64.zip", "first.txt", 34, 0xe4b73979},
    {"deflate64.zip", "notempty/second.txt", 34, 0xd1d2844e},
    {"lzma.zip", "binary.wmv", 2703788, 0x2c1e17a6},
    {"xz.zip", "hello.txt", 12, 0xb739e0d5},
    {"ppmd.zip", "ipsum.txt", 57, 0xfa29ed3a},
};

TEST(MethodArchives, EveryEntryExtractedWithItsSizeAndCrc) {
  if (!std::filesystem::exists(kMethods)) GTEST_SKIP() << "no corpus at " << kMethods;
  const TempDir dir;
  std::string last;
  for (const CorpusEntry& c : kCorpus) {
    SCOPED_TRACE(std::string(c.archive) + ": " + c.entry);
    const std::string out = dir / std::string(c.archive);
    // One extraction serves all neighbouring rows of an archive: the four deflate64.zip rows run
    // the tool once. Rows of one archive therefore have to stay together in kCorpus, or it would
    // be extracted again into a directory already filled.
    if (last != c.archive) {
      const RunResult run = RunTool({kPkunzip, "-dq", kMethods + "/" + c.archive, out}, "/");
      EXPECT_EQ(run.status, 0) << run.output;
      EXPECT_EQ(run.output, "");
      last = c.archive;
    }
    const std::string bytes = ReadFile(out + "/" + c.entry);
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(Crc(bytes), c.crc);
  }
}

TEST(MethodArchives, EncryptedEntriesStaySkipped) {
  if (!std::filesystem::exists(kMethods)) GTEST_SKIP() << "no corpus at " << kMethods;
  const TempDir dir;
  const RunResult run = RunTool({kPkunzip, "-dq", kMethods + "/aes_archive.zip", dir / "out"}, "/");
  EXPECT_NE(run.status, 0);
  for (const char* name :
       {"secret_data_128", "secret_data_192", "secret_data_256", "secret_data_256_uncompressed"})
    EXPECT_NE(run.output.find(std::string(name) + ": encrypted, skipped"), std::string::npos)
        << run.output;
  EXPECT_TRUE(TreeOf(dir / "out").empty());
}

// What the corpus tests above check, on archives made here: every hand-written method (the
// test encoders write them) extracted with its size and CRC, a damaged one refused for its
// reason, and encrypted entries of both kinds skipped.
class MadeHandWrittenArchives : public ::testing::Test {
 protected:
  // An archive of one entry a method in `dir_/name`, under the general-purpose flags.
  void Make(const std::string& name, std::uint16_t flags,
            const std::vector<std::pair<int, encoders::Bytes>>& streams) {
    std::vector<std::string> argv = {"/usr/bin/env", "python3",   RUK_ZIP_CHECK,
                                     "raw",          dir_ / name, std::to_string(flags)};
    for (const auto& [method, stream] : streams) {
      const std::string entry = "m" + std::to_string(method) + ".txt";
      WriteFile(dir_ / (entry + ".raw"), std::string(stream.begin(), stream.end()));
      for (const std::string& word :
           {entry, std::to_string(method), dir_ / "text.txt", dir_ / (entry + ".raw")})
        argv.push_back(word);
    }
    const RunResult made = RunTool(argv, dir_.path());
    ASSERT_EQ(made.status, 0) << made.output;
  }
  encoders::Bytes text_ = [] {
    std::mt19937 random(11);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
    std::string text;
    while (text.size() < 200000) text += "h" + std::to_string(random() % 4000) + " ";
    return encoders::Bytes(text.begin(), text.end());
  }();
  TempDir dir_;
};

TEST_F(MadeHandWrittenArchives, EveryMethodExtractedWithItsBytes) {
  WriteFile(dir_ / "text.txt", std::string(text_.begin(), text_.end()));
  Make("A.ZIP", 0,
       {{1, encoders::Shrink(text_)},
        {2, encoders::Reduce(text_, 1)},
        {3, encoders::Reduce(text_, 2)},
        {4, encoders::Reduce(text_, 3)},
        {5, encoders::Reduce(text_, 4)},
        {6, encoders::Implode(text_, 0)}});
  for (const std::uint16_t flags :
       {encoders::kImplodeLargeWindow, encoders::kImplodeLiteralTree,
        static_cast<std::uint16_t>(encoders::kImplodeLargeWindow | encoders::kImplodeLiteralTree)})
    Make("I" + std::to_string(flags) + ".ZIP", flags, {{6, encoders::Implode(text_, flags)}});
  for (const std::string archive : {"A.ZIP", "I2.ZIP", "I4.ZIP", "I6.ZIP"}) {
    SCOPED_TRACE(archive);
    std::filesystem::remove_all(dir_ / "out");
    const RunResult run = RunTool({kPkunzip, "-dq", "./" + archive, "./out"}, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    const std::vector<std::string> names = TreeOf(dir_ / "out");
    EXPECT_EQ(names.size(), archive == "A.ZIP" ? 6u : 1u);
    for (const std::string& name : names)
      EXPECT_TRUE(ReadFile(dir_ / ("out/" + name)) == ReadFile(dir_ / "text.txt")) << name;
  }
}

TEST_F(MadeHandWrittenArchives, DamagedEntryRefusedForItsReason) {
  WriteFile(dir_ / "text.txt", std::string(text_.begin(), text_.end()));
  encoders::Bytes stream = encoders::Reduce(text_, 4);
  stream.resize(stream.size() / 2);
  Make("A.ZIP", 0, {{5, stream}, {1, encoders::Shrink(text_)}});
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir_.path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("m5.txt: damaged data, skipped: stream ends before its declared size"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(TreeOf(dir_ / "out"), std::vector<std::string>{"m1.txt"});
}

// AES as 7-Zip writes it and the traditional encryption as Info-ZIP's zip does.
TEST_F(MadeHandWrittenArchives, EncryptedEntriesSkipped) {
  WriteFile(dir_ / "secret.txt", "the secret words");
  WriteFile(dir_ / "plain.txt", "plain words");
  const struct {
    const char* label;
    std::vector<std::string> argv;
  } makers[] = {
      {"AES",
       {"/usr/bin/env", "7zz", "a", "-tzip", "-pSECRET", "-mem=AES256", "E.ZIP", "secret.txt"}},
      {"traditional", {"/usr/bin/env", "zip", "-q", "-P", "SECRET", "E.ZIP", "secret.txt"}},
  };
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.label);
    std::filesystem::remove(dir_ / "E.ZIP");
    std::filesystem::remove_all(dir_ / "out");
    ASSERT_EQ(RunTool(maker.argv, dir_.path()).status, 0);
    const RunResult plain =
        RunTool({"/usr/bin/env", "zip", "-q", "E.ZIP", "plain.txt"}, dir_.path());
    ASSERT_EQ(plain.status, 0) << plain.output;
    const RunResult run = RunTool({kPkunzip, "-dq", "./E.ZIP", "./out"}, dir_.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("secret.txt: encrypted, skipped"), std::string::npos) << run.output;
    EXPECT_EQ(TreeOf(dir_ / "out"), std::vector<std::string>{"plain.txt"});
  }
}

// Text from a small vocabulary, larger than every dictionary, window and block used below.
std::string Text(std::size_t words) {
  // The raw generator output is reduced with % rather than through a distribution, because the
  // standard fixes the numbers of mt19937 but leaves the algorithm of distributions to each
  // library.
  std::mt19937 random(3);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  std::string text;
  // Words 0 to 9 end in a space and word 10 in a newline, so a line holds eleven words. With its
  // separator a word takes 3 to 6 bytes, 5.6 on average.
  for (std::size_t i = 0; i < words; ++i)
    text += "v" + std::to_string(random() % 3000) + (i % 11 == 10 ? "\n" : " ");
  return text;
}

class MadeArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have7zz()) GTEST_SKIP() << "7zz is not installed";
    WriteFile(dir_ / "text.txt", Text(250000));  // about 1.4 MB
    WriteFile(dir_ / "small.txt", "a few words of text, a few words of text\n");
    WriteFile(dir_ / "empty.txt", "");
  }
  RunResult Make(const std::string& command) {
    return ShellWithCheck(command + " > /dev/null 2>&1", dir_.path());
  }
  void CheckDamage(bool cut);
  TempDir dir_;
};

struct Made {
  const char* label;
  const char* command;     // makes A.ZIP in the test's directory
  bool seven_zip_decodes;  // compared with 7zz's extraction too
};

// Other tests pick rows by index, so inserting or moving a row changes what they cover. Rows 2, 4
// and 7 hold only empty.txt and are of no use where text.txt is needed. The raw command takes the
// archive and the flags, then four words for each entry: name, method number, original file, and
// the file with the compressed stream.
const Made kMade[] = {
    {"LZMA with end marker", "7zz a -tzip -m0=LZMA:d=64k A.ZIP text.txt small.txt", true},
    {"LZMA without", "7zz a -tzip -m0=LZMA:d=64k:eos=off A.ZIP text.txt small.txt", true},
    {"LZMA, empty file",
     "python3 -c \"import zipfile; zipfile.ZipFile('A.ZIP', 'w', zipfile.ZIP_LZMA)"
     ".writestr('empty.txt', b'')\"",
     true},
    {"XZ", "7zz a -tzip -m0=XZ:d=64k A.ZIP text.txt small.txt", true},
    // 7zz takes an XZ stream without blocks for one with data after its end.
    {"XZ, empty file", "xz -c < empty.txt > e.xz && $CHECK raw A.ZIP 0 empty.txt 95 empty.txt e.xz",
     false},
    {"PPMd", "7zz a -tzip -m0=PPMd:mem=1m:o=8 A.ZIP text.txt small.txt", true},
    {"bzip2", "7zz a -tzip -mm=BZip2 A.ZIP text.txt small.txt", true},
    {"bzip2, empty file",
     "python3 -c \"import zipfile; zipfile.ZipFile('A.ZIP', 'w', zipfile.ZIP_BZIP2)"
     ".writestr('empty.txt', b'')\"",
     true},
    {"deflate64", "7zz a -tzip -mm=Deflate64 A.ZIP text.txt small.txt", true},
    {"Zstandard",
     "zstd -q --zstd=wlog=16 -c text.txt > t.zst && zstd -q -c small.txt > s.zst && "
     "zstd -q -c < empty.txt > e.zst && $CHECK raw A.ZIP 0 text.txt 93 text.txt t.zst "
     "small.txt 93 small.txt s.zst empty.txt 93 empty.txt e.zst",
     false},
};

TEST_F(MadeArchives, SameBytesAsTheFilesAndAs7zzExtracts) {
  for (const Made& made : kMade) {
    SCOPED_TRACE(made.label);
    // 7zz a adds to an archive that already exists, so entries of the previous row would otherwise
    // stay in A.ZIP.
    std::filesystem::remove(dir_ / "A.ZIP");
    ASSERT_EQ(Make(made.command).status, 0);
    std::filesystem::remove_all(dir_ / "out");
    std::filesystem::remove_all(dir_ / "peer");
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    if (made.seven_zip_decodes) {
      ASSERT_EQ(Shell("7zz x -y -opeer A.ZIP > /dev/null", dir_.path()).status, 0);
    }
    const std::vector<std::string> names = TreeOf(dir_ / "out");
    // The names come from the extracted tree itself, so without this an empty tree would pass the
    // loop below unchecked.
    EXPECT_FALSE(names.empty());
    for (const std::string& name : names) {
      const std::string ours = ReadFile(dir_ / ("out/" + name));
      EXPECT_EQ(ours, ReadFile(dir_ / name)) << name;
      if (made.seven_zip_decodes) {
        EXPECT_EQ(ours, ReadFile(dir_ / ("peer/" + name))) << name;
      }
    }
  }
}

struct Stream {
  std::size_t start = 0;  // in the archive
  std::size_t size = 0;
  unsigned method = 0;
  unsigned flags = 0;
};

// An entry's stored stream, from its local header.
Stream StreamOf(const std::string& archive, const std::string& name) {
  // The signature may also turn up inside compressed data. The name comparison below passes over
  // such a match, and the search resumes just after its four bytes.
  for (std::size_t header = archive.find("PK\x03\x04"); header != std::string::npos;
       header = archive.find("PK\x03\x04", header + 4)) {
    // Reads a little-endian number from its highest byte down: for bytes 34 12 the value is first
    // 0x12, then 0x1234.
    auto le = [&](std::size_t offset, std::size_t bytes) {
      std::size_t value = 0;
      for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(archive.at(header + offset + i));
      return value;
    };
    const std::size_t name_size = le(26, 2);
    if (archive.compare(header + 30, name_size, name) != 0) continue;
    // The data follows the 30 fixed bytes, the name and the extra field. For text.txt without an
    // extra field that is header + 38. The size is the compressed one as the local header gives
    // it.
    return {header + 30 + name_size + le(28, 2), le(18, 4), static_cast<unsigned>(le(8, 2)),
            static_cast<unsigned>(le(6, 2))};
  }
  // A name not found gives size 0, which the caller's check of the size turns into a failure.
  return {};
}

// Flipped bytes or a cut stream: that file refused as damaged, nothing of it left, the next
// file extracted.
void MadeArchives::CheckDamage(bool cut) {
  // The rows that hold both text.txt, to be damaged, and small.txt, to survive.
  for (const std::size_t made : {0u, 1u, 3u, 5u, 6u, 8u, 9u}) {
    {
      SCOPED_TRACE(std::string(kMade[made].label) + (cut ? ", cut" : ", flipped"));
      std::filesystem::remove(dir_ / "A.ZIP");
      ASSERT_EQ(Make(kMade[made].command).status, 0);
      std::string archive = ReadFile(dir_ / "A.ZIP");
      const Stream text = StreamOf(archive, "text.txt");
      const Stream small = StreamOf(archive, "small.txt");
      // Catches an entry not found, and keeps the flips inside the stream: at 1001 bytes the last
      // one falls at 500 + 49 = 549.
      ASSERT_GT(text.size, 1000u);
      // The cut archive is rebuilt from extracted streams so that its offsets fit the shorter
      // data. Flag bit 3, which announces a data descriptor, is cleared; the other flags are kept,
      // since a method may need them to decode.
      if (cut) {
        // The first half of the stream, under the whole file's size and CRC.
        ASSERT_EQ(Make("$CHECK stream A.ZIP text.txt text.bin && $CHECK stream A.ZIP small.txt "
                       "small.bin && head -c " +
                       std::to_string(text.size / 2) + " text.bin > cut.bin && rm A.ZIP && " +
                       "$CHECK raw A.ZIP " + std::to_string(text.flags & ~8u) + " text.txt " +
                       std::to_string(text.method) + " text.txt cut.bin small.txt " +
                       std::to_string(small.method) + " small.txt small.bin")
                      .status,
                  0);
      } else {
        // Changes eight bytes, seven apart, from the middle on. XOR with a nonzero value is sure
        // to change each byte, and the length stays, so the headers and small.txt keep their
        // places.
        for (std::size_t i = 0; i < 8; ++i) archive[text.start + text.size / 2 + i * 7] ^= 0x5a;
        WriteFile(dir_ / "A.ZIP", archive);
      }
      std::filesystem::remove_all(dir_ / "out");
      const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir_.path());
      EXPECT_EQ(run.status, 1) << run.output;
      EXPECT_NE(run.output.find("text.txt: damaged data, skipped"), std::string::npos)
          << run.output;
      const std::vector<std::string> left = TreeOf(dir_ / "out");
      EXPECT_EQ(std::count(left.begin(), left.end(), "text.txt"), 0);
      EXPECT_EQ(std::count(left.begin(), left.end(), "small.txt"), 1) << run.output;
    }
  }
}

TEST_F(MadeArchives, FlippedBytesRefusedAndTheRunGoesOn) {
  CheckDamage(false);
}
TEST_F(MadeArchives, CutStreamRefusedAndTheRunGoesOn) {
  CheckDamage(true);
}

// The damaged line names what is wrong with the stream, after its usual words: here a copy
// from before the start of a deflate64 stream. A deflate stream of the same bits says no
// more than libzip can, which reads such entries where the walk does not.
TEST_F(MadeArchives, DamagedLineNamesTheReason) {
  WriteFile(dir_ / "far.bin", std::string("\x4b\x04\x42\x00", 4));
  WriteFile(dir_ / "four.txt", "aaaa");
  ASSERT_EQ(Make("$CHECK raw A.ZIP 0 four.txt 9 four.txt far.bin").status, 0);
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir_.path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("four.txt: damaged data, skipped: invalid distance too far back"),
            std::string::npos)
      << run.output;
}

TEST_F(MadeArchives, WindowAboveTheCapRefused) {
  // zstd reads from standard input, where it doesn't learn the size and so can't shrink the window
  // to fit. The frame then asks for 2^30 bytes, 1 GiB, for a text of 1.4 MB.
  ASSERT_EQ(Make("zstd -q --zstd=wlog=30 -c < text.txt > t.zst && $CHECK raw A.ZIP 0 "
                 "text.txt 93 text.txt t.zst small.txt 0 small.txt small.txt")
                .status,
            0);
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("text.txt: dictionary too large, skipped"), std::string::npos)
      << run.output;
  EXPECT_EQ(TreeOf(dir_ / "out"), std::vector<std::string>{"small.txt"});
}

// The cap on the bytes written holds for every method: checked against the declared size
// before anything is decoded, and the decoders never yield past it.
TEST_F(MadeArchives, TotalBytesCapHoldsForEveryMethod) {
  for (const std::size_t made : {0u, 3u, 5u, 8u, 9u}) {
    SCOPED_TRACE(kMade[made].label);
    std::filesystem::remove(dir_ / "A.ZIP");
    ASSERT_EQ(Make(kMade[made].command).status, 0);
    std::filesystem::remove_all(dir_ / "out");
    const RunResult run =
        RunTool({kPkunzip, "-dq", "--max-total=1000000", "./A.ZIP", "./out"}, dir_.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("text.txt: would pass the limit"), std::string::npos) << run.output;
    const std::vector<std::string> left = TreeOf(dir_ / "out");
    // Only the absence of text.txt is required; the test leaves open what becomes of the other
    // entries.
    EXPECT_EQ(std::count(left.begin(), left.end(), "text.txt"), 0);
  }
}

}  // namespace
}  // namespace ruk::tools_test

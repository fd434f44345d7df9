// The archiver's stamp and comment over archives of every compression method: every entry
// stays as it was stored, and the archive still reads in other tools and in the unarchiver.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/encoders/implode_encoder.h"
#include "tests/encoders/reduce_encoder.h"
#include "tests/encoders/shrink_encoder.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

// Puts one archive at a time through the same steps: it is copied from the corpus or built in a
// temporary directory, kept as OLD.ZIP, then changed in place by two archiver runs. Both tables
// feed one parameterised test, and a table row's make function decides where A.ZIP comes from. The
// zip_check script and unzip's listing then compare A.ZIP with OLD.ZIP, and the two flags of a row
// decide which other tools read the result.
const std::string kPkzip = RUK_PKZIP;
const std::string kPkunzip = RUK_PKUNZIP;
const std::string kMethods = std::string(RUK_ZIPCORPUS) + "/methods";

// A false flag leaves that reader's check out; it does not expect the reader to fail. The name is
// the corpus file to copy when make is null, and in both tables it also gives the test its name.
struct MethodArchive {
  const char* name;
  bool seven_zip_tests;  // 7zz decodes every entry (no reduce, no password)
  bool extracted;        // PKUNZIP extracts every entry (none encrypted)
  // Writes A.ZIP into the directory; null for the corpus archive of that name.
  void (*make)(const TempDir& dir) = nullptr;
};

const MethodArchive kArchives[] = {
    {"shrink.zip", true, true},    {"reduce.zip", false, true},       {"implode.zip", true, true},
    {"deflate64.zip", true, true}, {"lzma.zip", true, true},          {"xz.zip", true, true},
    {"ppmd.zip", true, true},      {"aes_archive.zip", false, false},
};

std::string Text() {
  // The standard fixes the sequence mt19937 gives for a seed, and % is used instead of a
  // distribution, whose results may differ between libraries.
  std::mt19937 random(13);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same text every run
  // Words run from "s0 " to "s2999 ", 3 to 6 bytes each, so the text ends between 30000 and 30005
  // bytes.
  std::string text;
  while (text.size() < 30000) text += "s" + std::to_string(random() % 3000) + " ";
  return text;
}

// An archive of text.txt under each hand-written method, made by the test encoders.
void MakeHandWritten(const TempDir& dir) {
  const std::string text = Text();
  WriteFile(dir / "text.txt", text);
  const encoders::Bytes bytes(text.begin(), text.end());
  // Each stream is paired with its ZIP method number; Reduce's factors 1 to 4 are methods 2 to 5.
  const std::pair<int, encoders::Bytes> streams[] = {
      {1, encoders::Shrink(bytes)},    {2, encoders::Reduce(bytes, 1)},
      {3, encoders::Reduce(bytes, 2)}, {4, encoders::Reduce(bytes, 3)},
      {5, encoders::Reduce(bytes, 4)}, {6, encoders::Implode(bytes, 0)}};
  std::vector<std::string> argv = {"/usr/bin/env", "python3",     RUK_ZIP_CHECK,
                                   "raw",          dir / "A.ZIP", "0"};
  // Each stream adds four words to the command: entry name, method, plain text and raw stream.
  // Shrink gives m1.txt, 1, then the paths of text.txt and m1.
  for (const auto& [method, stream] : streams) {
    const std::string name = "m" + std::to_string(method);
    WriteFile(dir / name, std::string(stream.begin(), stream.end()));
    for (const std::string& word :
         {name + ".txt", std::to_string(method), dir / "text.txt", dir / name})
      argv.push_back(word);
  }
  const RunResult made = RunTool(argv, dir.path());
  ASSERT_EQ(made.status, 0) << made.output;
}

// An archive 7-Zip makes of text.txt with the given method options.
template <const char* kOptions>
void MakeWith7zz(const TempDir& dir) {
  WriteFile(dir / "text.txt", Text());
  const RunResult made =
      RunTool({"/usr/bin/env", "7zz", "a", "-tzip", kOptions, "A.ZIP", "text.txt"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.output;
}
// Named arrays, since a string literal cannot be a template argument; each instantiation is then a
// plain function that fits the make pointer.
constexpr char kDeflate64[] = "-mm=Deflate64";
constexpr char kLzma[] = "-mm=LZMA";
constexpr char kXz[] = "-mm=XZ";
constexpr char kPpmd[] = "-mm=PPMd";
constexpr char kAes[] = "-pSECRET";

const MethodArchive kMadeArchives[] = {
    {"hand_written", false, true, MakeHandWritten},
    {"deflate64", true, true, MakeWith7zz<kDeflate64>},
    {"lzma", true, true, MakeWith7zz<kLzma>},
    {"xz", true, true, MakeWith7zz<kXz>},
    {"ppmd", true, true, MakeWith7zz<kPpmd>},
    {"aes", false, false,
     [](const TempDir& dir) {
       // MakeWith7zz passes a single option, but this archive needs two, the password and the
       // encryption method.
       WriteFile(dir / "text.txt", Text());
       const RunResult made =
           RunTool({"/usr/bin/env", "7zz", "a", "-tzip", kAes, "-mem=AES256", "A.ZIP", "text.txt"},
                   dir.path());
       ASSERT_EQ(made.status, 0) << made.output;
     }},
};

class StampedMethods : public ::testing::TestWithParam<MethodArchive> {};

TEST_P(StampedMethods, StampAndCommentKeepEveryEntryByteForByte) {
  const MethodArchive& archive = GetParam();
  // Only rows copied from the corpus are skipped without it; the made ones still run.
  if (archive.make == nullptr && !std::filesystem::exists(kMethods))
    GTEST_SKIP() << "no corpus at " << kMethods;
  const TempDir dir;
  WriteFile(dir / "RUK.PRO", "");
  if (archive.make != nullptr) {
    archive.make(dir);
  } else {
    // copy_file brings the permissions along, and a read-only corpus file could not be changed in
    // place.
    std::filesystem::copy_file(kMethods + "/" + archive.name, dir / "A.ZIP");
    std::filesystem::permissions(dir / "A.ZIP", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  std::filesystem::copy_file(dir / "A.ZIP", dir / "OLD.ZIP");
  const RunResult stamp = RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir.path());
  EXPECT_EQ(stamp.status, 0) << stamp.output;
  const RunResult comment = RunTool({kPkzip, "-z", "./A.ZIP"}, dir.path(), "stamped\n");
  EXPECT_EQ(comment.status, 0) << comment.output;

  const RunResult kept = RunTool(ZipCheck({"same", "OLD.ZIP", "A.ZIP"}), dir.path());
  EXPECT_EQ(kept.status, 0) << kept.output;
  // The directory as unzip reads it: the same entries, methods and sizes, and the marker.
  const RunResult before =
      Shell("unzip -Z -l OLD.ZIP | sed -n '3,$p' | grep -Ev ' files?, '", dir.path());
  const RunResult after = Shell(
      "unzip -Z -l A.ZIP | sed -n '3,$p' | grep -Ev ' files?, ' | grep -v ' RUK.PRO$'", dir.path());
  // A pipeline's status is that of its last command, and grep -v succeeds only if a line is left,
  // so two empty listings cannot pass as equal.
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(after.output, before.output);
  EXPECT_EQ(Shell("unzip -Z1 A.ZIP | grep -c '^RUK.PRO$'", dir.path()).output, "1\n");
  if (archive.seven_zip_tests && Shell("command -v 7zz", dir.path()).status == 0) {
    const RunResult tested = Shell("7zz t A.ZIP", dir.path());
    EXPECT_EQ(tested.status, 0) << tested.output;
  }
  if (archive.extracted) {
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

std::string NameOf(const ::testing::TestParamInfo<MethodArchive>& param) {
  const std::string name = param.param.name;
  // Test names may not hold a dot: shrink.zip becomes shrink. Without a dot find gives npos, and
  // substr keeps the whole name.
  return name.substr(0, name.find('.'));
}

// The tables share names such as deflate64, so each needs its own prefix to keep the full test
// names apart.
INSTANTIATE_TEST_SUITE_P(Archives, StampedMethods, ::testing::ValuesIn(kArchives), NameOf);
INSTANTIATE_TEST_SUITE_P(Made, StampedMethods, ::testing::ValuesIn(kMadeArchives), NameOf);

}  // namespace
}  // namespace ruk::tools_test

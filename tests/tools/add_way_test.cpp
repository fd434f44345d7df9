// A single small file appended to the archive's bytes comes out as libzip writes it when it
// rewrites the whole archive: every entry alike, the new one included.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/rewrite_ways.h"

namespace ruk::tools_test {
namespace {

using Way = tools::ziparchive::AddWay;
using tools::ziparchive::RewriteWays;

// The files added: empty, or the words of why not.
std::string AddedOrWhyNot(const std::string& archive, const std::vector<std::string>& files,
                          Way way, Way* used) {
  const base::Result<void> added = tools::ziparchive::AddFiles(archive, files, way, used);
  return added ? std::string() : added.failure().words;
}

struct Case {
  const char* label;
  const char* make;   // run in a directory holding tree/; writes A.ZIP
  const char* added;  // the file added, in that directory
};

const Case kCases[] = {
    {"stored_marker", "zip -q -0 -r A.ZIP tree", "RUK.PRO"},
    {"deflated_marker", "zip -q -9 -r A.ZIP tree", "RUK.PRO"},
    {"comment_marker", "zip -q -r A.ZIP tree && echo 'kept comment' | zip -q -z A.ZIP", "RUK.PRO"},
    {"descriptor_text", "@descriptor", "NOTE.TXT"},
};

// Each way a rewrite falls back to when the system lacks something, and none.
struct Fallback {
  const char* label;
  RewriteWays ways;
};

const Fallback kFallbacks[] = {
    {"none", {}},
    {"named_temporary", {.unnamed_copy = false}},
    {"link_without_proc", {.link_through_proc = false}},
    {"read_and_write", {.kernel_copy = false}},
    {"short_early_copy", {.whole_early_copy = false}},
};

// Every rewrite of the test takes the fallback; the next test starts with none.
class WithFallback {
 public:
  explicit WithFallback(const Fallback& fallback) {
    tools::ziparchive::SetRewriteWays(fallback.ways);
  }
  ~WithFallback() { tools::ziparchive::SetRewriteWays({}); }
  WithFallback(const WithFallback&) = delete;
  WithFallback& operator=(const WithFallback&) = delete;
};

class AddWays : public ::testing::TestWithParam<std::tuple<Case, Fallback>> {
 protected:
  const Case& GetCase() const { return std::get<0>(GetParam()); }
  WithFallback fallback_{std::get<1>(GetParam())};
};

TEST_P(AddWays, AppendedCopyEqualsRewrittenOne) {
  TempDir dir;
  std::filesystem::create_directories(dir / "tree/sub");
  WriteFile(dir / "tree/a.txt", "some text\n");
  WriteFile(dir / "tree/sub/b.txt", std::string(3000, 'b'));
  WriteFile(dir / "RUK.PRO", "");
  WriteFile(dir / "NOTE.TXT", "a note of some length, a note of some length\n");
  ASSERT_EQ(Shell("touch -d '2023-07-08 09:10:11' RUK.PRO NOTE.TXT", dir.path()).status, 0);
  const std::string make = GetCase().make;
  const RunResult made = make[0] == '@'
                             ? RunTool(ZipCheck({"make", make.substr(1), "A.ZIP"}), dir.path())
                             : Shell(make, dir.path());
  ASSERT_EQ(made.status, 0) << made.output;
  for (const char* copy : {"QUICK.ZIP", "FULL.ZIP"})
    std::filesystem::copy_file(dir / "A.ZIP", dir / copy);
  const std::string added = dir / GetCase().added;
  Way used = Way::kRewrite;
  ASSERT_EQ(AddedOrWhyNot(dir / "QUICK.ZIP", {added}, Way::kQuickest, &used), "");
  EXPECT_EQ(used, Way::kQuickest);
  ASSERT_EQ(AddedOrWhyNot(dir / "FULL.ZIP", {added}, Way::kRewrite, &used), "");
  EXPECT_EQ(used, Way::kRewrite);

  // Name, method, CRC, sizes, time, attributes, extra fields and the stored bytes, both ways.
  const RunResult forth = RunTool(ZipCheck({"same", "FULL.ZIP", "QUICK.ZIP"}), dir.path());
  EXPECT_EQ(forth.status, 0) << forth.output;
  const RunResult back = RunTool(ZipCheck({"same", "QUICK.ZIP", "FULL.ZIP"}), dir.path());
  EXPECT_EQ(back.status, 0) << back.output;
  // And every entry of the original kept as it was stored, whichever way the copy was made.
  for (const char* copy : {"QUICK.ZIP", "FULL.ZIP"}) {
    const RunResult kept = RunTool(ZipCheck({"same", "A.ZIP", copy}), dir.path());
    EXPECT_EQ(kept.status, 0) << copy << ": " << kept.output;
  }
  // Even the order of the entries and every byte of the directory and the end record.
  EXPECT_EQ(ReadFile(dir / "QUICK.ZIP"), ReadFile(dir / "FULL.ZIP"));
}

class AddWay : public ::testing::TestWithParam<Fallback> {
 protected:
  WithFallback fallback_{GetParam()};
};

// A file already in the archive, or more than one, is left to libzip.
TEST_P(AddWay, ReplacementAndSeveralFilesAreRewritten) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha\n");
  WriteFile(dir / "b.txt", "beta\n");
  ASSERT_EQ(Shell("zip -q A.ZIP a.txt", dir.path()).status, 0);
  Way used = Way::kQuickest;
  ASSERT_EQ(AddedOrWhyNot(dir / "A.ZIP", {dir / "a.txt"}, Way::kQuickest, &used), "");
  EXPECT_EQ(used, Way::kRewrite);
  used = Way::kQuickest;
  ASSERT_EQ(AddedOrWhyNot(dir / "A.ZIP", {dir / "a.txt", dir / "b.txt"}, Way::kQuickest, &used),
            "");
  EXPECT_EQ(used, Way::kRewrite);
  EXPECT_EQ(Shell("unzip -Z1 A.ZIP", dir.path()).output, "a.txt\nb.txt\n");
}

// The added file's own bytes and time decide how libzip writes its entry: stored or deflated
// (a file of one 8 KiB block that would not shrink is stored, see new_entry.cpp), the DOS
// time clamped or wrapped.
struct Added {
  const char* label;
  std::size_t size;
  enum Kind { kRandom, kText, kZeros } kind;
  const char* time;  // for touch -d
};

const Added kAddedFiles[] = {
    {"empty", 0, Added::kText, "2023-07-08 09:10:11"},
    {"one_byte", 1, Added::kRandom, "2023-07-08 09:10:11"},
    {"short_text", 100, Added::kText, "2023-07-08 09:10:11"},
    {"random_stored", 8000, Added::kRandom, "2023-07-08 09:10:11"},
    {"random_last_stored", 8186, Added::kRandom, "2023-07-08 09:10:11"},
    {"random_filling_a_block", 8187, Added::kRandom, "2023-07-08 09:10:11"},
    {"random_one_block", 8192, Added::kRandom, "2023-07-08 09:10:11"},
    {"random_two_blocks", 8193, Added::kRandom, "2023-07-08 09:10:11"},
    {"zeros", 9000, Added::kZeros, "2023-07-08 09:10:11"},
    {"long_text", 125000, Added::kText, "2023-07-08 09:10:11"},
    {"random_megabyte", 1 << 20, Added::kRandom, "2023-07-08 09:10:11"},
    {"before_1980", 10, Added::kText, "1975-03-04 05:06:07"},
    {"after_2107", 10, Added::kText, "2150-06-07 08:09:11"},
};

std::string Contents(const Added& added) {
  std::string bytes;
  std::mt19937 random(static_cast<unsigned>(added.size));
  while (bytes.size() < added.size) {
    switch (added.kind) {
      case Added::kRandom:
        bytes += static_cast<char>(random() & 0xff);
        break;
      case Added::kText:
        bytes += "line " + std::to_string(bytes.size()) + " of some text\n";
        break;
      case Added::kZeros:
        bytes += '\0';
        break;
    }
  }
  bytes.resize(added.size);
  return bytes;
}

class AddedFiles : public ::testing::TestWithParam<Added> {};

TEST_P(AddedFiles, AppendedEntryEqualsLibzips) {
  TempDir dir;
  std::filesystem::create_directories(dir / "tree");
  WriteFile(dir / "tree/a.txt", "some text\n");
  WriteFile(dir / "ADDED.BIN", Contents(GetParam()));
  ASSERT_EQ(Shell(std::string("chmod 640 ADDED.BIN && touch -d '") + GetParam().time +
                      "' ADDED.BIN && zip -q -r A.ZIP tree && cp A.ZIP QUICK.ZIP && "
                      "cp A.ZIP FULL.ZIP",
                  dir.path())
                .status,
            0);
  Way used = Way::kRewrite;
  ASSERT_EQ(AddedOrWhyNot(dir / "QUICK.ZIP", {dir / "ADDED.BIN"}, Way::kQuickest, &used), "");
  EXPECT_EQ(used, Way::kQuickest);
  ASSERT_EQ(AddedOrWhyNot(dir / "FULL.ZIP", {dir / "ADDED.BIN"}, Way::kRewrite, &used), "");
  EXPECT_EQ(used, Way::kRewrite);
  EXPECT_EQ(ReadFile(dir / "QUICK.ZIP"), ReadFile(dir / "FULL.ZIP"));
  const RunResult tested = Shell("unzip -tq QUICK.ZIP", dir.path());
  EXPECT_EQ(tested.status, 0) << tested.output;
}

INSTANTIATE_TEST_SUITE_P(Contents, AddedFiles, ::testing::ValuesIn(kAddedFiles),
                         [](const ::testing::TestParamInfo<Added>& param) {
                           return std::string(param.param.label);
                         });

INSTANTIATE_TEST_SUITE_P(Archives, AddWays,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::ValuesIn(kFallbacks)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Fallback>>& param) {
                           return std::string(std::get<0>(param.param).label) + "_" +
                                  std::get<1>(param.param).label;
                         });

INSTANTIATE_TEST_SUITE_P(Fallbacks, AddWay, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<Fallback>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace ruk::tools_test

// Both tools over every file of the shared real-world corpus: nothing outside the target, no
// link made, and an archive either left byte for byte or valid with every entry it had.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/param_name.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkzip = RUK_PKZIP;
const std::string kPkunzip = RUK_PKUNZIP;

std::string CorpusDir() {
  const char* chosen = std::getenv("RUK_ZIPCORPUS");
  return chosen != nullptr ? chosen : RUK_ZIPCORPUS;
}

struct Row {
  std::string path;
  std::string archiver_expected;
};

std::vector<Row> Manifest(const std::string& corpus) {
  std::vector<Row> rows;
  std::ifstream in(corpus + "/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() >= 4) rows.push_back({fields[0], fields[3]});
  }
  return rows;
}

// libzip's consistency-checked reading. A name given twice it tells only once the check has
// passed: such an archive is read again without the check, as the tools read it.
zip_t* OpenChecked(const std::string& path) {
  int error = 0;
  zip_t* opened = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (opened == nullptr && error == ZIP_ER_EXISTS)
    opened = zip_open(path.c_str(), ZIP_RDONLY, &error);
  return opened;
}

// The names as libzip reads them: some archives carry a second, false end record in their
// comment, which other readers take for the real one.
std::set<std::string> Names(const std::string& dir, const std::string& archive) {
  std::set<std::string> names;
  zip_t* opened = OpenChecked(dir + "/" + archive);
  if (opened == nullptr) return names;
  const zip_int64_t count = zip_get_num_entries(opened, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(opened, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name != nullptr) names.insert(name);
  }
  zip_discard(opened);
  return names;
}

// Archives a consistency-checking reader refuses that the archiver updates soundly: bytes after
// the end record or its comment, local headers that carry some of the sizes although a data
// descriptor (which agrees with the directory) follows, and bytes before the archive that its
// offsets leave out (a stub or junk put before it), which are kept before the new copy. Every
// other archive that reader refuses, the archiver refuses too (a repeated name alone it does
// not refuse).
const std::set<std::string> kUpdatedBeyondTheReader = {
    "real/go-readme.zip",
    "real/go-test-trailing-junk.zip",
    "real/libzip-junk-at-end.zip",
    "real/libzip-testextrabytes.zip",
    "real/libarchive-high_compression.zip",
    "real/libarchive-padded2.zip",
    "broken/libzip-incons-archive-comment-shorter.zip",
    "real/libarchive-unzip-test_encrypted.zip",
    "real/cpython-exe_with_z64",
    "real/cpython-exe_with_zip",
    "real/libarchive-padded1.zip",
    "real/libarchive-sfx.exe",
    "real/libzip-junk-at-start.zip",
};

bool ReaderRefuses(const std::string& path) {
  zip_t* opened = OpenChecked(path);
  if (opened == nullptr) return true;
  zip_discard(opened);
  return false;
}

// Every entry reads back with its CRC, and its local header names it as the directory does.
// (Info-ZIP's unzip misreads an entry with an empty name, so Python's reader judges here.)
bool Passes(const std::string& dir, const std::string& archive) {
  return RunTool(
             {"python3", "-c",
              "import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)",
              archive},
             dir)
             .status == 0;
}

// One change by the archiver: refused and untouched, or done with every entry still there.
// `passed`: whether the archive reads back soundly before, updated to after.
void CheckChange(const TempDir& dir, const std::vector<std::string>& argv, const std::string& input,
                 const Row& row, bool refusal_required, bool acceptance_required, bool* passed) {
  const std::string before = ReadFile(dir / "A.ZIP");
  const std::set<std::string> names = Names(dir.path(), "A.ZIP");
  const RunResult run = RunTool(argv, dir.path(), input);
  ASSERT_GE(run.status, 0) << "hung";
  ASSERT_LT(run.status, 128) << "crashed: " << run.output;
  if (run.status != 0) {
    EXPECT_FALSE(acceptance_required) << run.output;
    EXPECT_EQ(ReadFile(dir / "A.ZIP"), before) << run.output;
    EXPECT_NE(run.output.find("A.ZIP"), std::string::npos) << run.output;
    return;
  }
  EXPECT_FALSE(refusal_required) << row.archiver_expected << "\n" << run.output;
  const std::set<std::string> after = Names(dir.path(), "A.ZIP");
  for (const std::string& name : names) EXPECT_EQ(after.count(name), 1u) << name;
  if (*passed) {
    *passed = Passes(dir.path(), "A.ZIP");
    EXPECT_TRUE(*passed);
  }
}

// One test a file, so that they run side by side.
class Corpus : public ::testing::TestWithParam<Row> {};

TEST(CorpusManifest, IsThereAndListsFiles) {
  const std::string corpus = CorpusDir();
  if (!std::filesystem::exists(corpus + "/MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  ASSERT_FALSE(Manifest(corpus).empty());
}

TEST_P(Corpus, EveryFileHandledSoundly) {
  const std::string corpus = CorpusDir();
  const Row& row = GetParam();
  TempDir dir;
  std::filesystem::copy_file(corpus + "/" + row.path, dir / "A.ZIP");
  std::filesystem::copy_file(corpus + "/" + row.path, dir / "ORIG.ZIP");
  WriteFile(dir / "RUK.PRO", "");
  const bool updated_beyond = kUpdatedBeyondTheReader.contains(row.path);
  const bool refusal_required = row.archiver_expected.rfind("REFUSE:", 0) == 0 ||
                                (!updated_beyond && ReaderRefuses(dir / "A.ZIP"));
  bool passed = Passes(dir.path(), "A.ZIP");
  CheckChange(dir, {kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, "", row, refusal_required,
              updated_beyond, &passed);
  CheckChange(dir, {kPkzip, "-z", "./A.ZIP"}, "corpus comment\n", row, refusal_required,
              updated_beyond, &passed);

  std::filesystem::create_directories(dir / "canary");
  const RunResult run = RunTool({kPkunzip, "-dq", "./ORIG.ZIP", "./work"}, dir.path());
  ASSERT_GE(run.status, 0) << "hung";
  ASSERT_LT(run.status, 128) << "crashed: " << run.output;
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  std::vector<std::string> expected{"A.ZIP", "ORIG.ZIP", "RUK.PRO", "canary"};
  if (std::filesystem::exists(dir / "work")) expected.push_back("work");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(top, expected);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "canary"));
  EXPECT_EQ(ReadFile(dir / "ORIG.ZIP"), ReadFile(corpus + "/" + row.path));
  if (std::filesystem::exists(dir / "work")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "work"))
      EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
}

std::vector<Row> CorpusRows() {
  const std::string corpus = CorpusDir();
  if (!std::filesystem::exists(corpus + "/MANIFEST.tsv")) return {};
  return Manifest(corpus);
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return testing::ParamName(info.index, info.param.path);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);
INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(CorpusRows()), RowName);

}  // namespace
}  // namespace ruk::tools_test

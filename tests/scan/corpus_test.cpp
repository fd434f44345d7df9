// Test files nobody on this project wrote: the scanner test files of clamav-testfiles and
// the ZIP corpus beside the project, with the corpus's own signature files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/scan/scan_support.h"
#include "tools/scanner/options.h"

namespace ruk::testing::scan {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

constexpr const char* kTestFiles = "/usr/share/clamav-testfiles";
const std::string kCorpus = ZIP_CORPUS;
const std::string kCorpusDatabase = kCorpus + "/scanner/db";

// Every regular file of a directory, by name.
Names RegularFiles(const std::string& directory) {
  Names names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file() && !entry.is_symlink()) names.insert(entry.path().filename());
  }
  return names;
}

// Each of them holds ClamAV's test executable, plain, packed, mailed or archived; the
// corpus's hash signature names that executable.
TEST(Corpus, EveryClamavTestFileIsFound) {
  if (!fs::is_directory(kTestFiles)) GTEST_SKIP() << "clamav-testfiles is not installed";
  if (!fs::is_directory(kCorpusDatabase)) GTEST_SKIP() << "no ZIP corpus beside the project";
  const Names all = RegularFiles(kTestFiles);
  ASSERT_FALSE(all.empty());
  const ScanResult with_a =
      RunScanTool({kTestFiles, "/NOPAUSE", "/A"}, {{"RUK_SCAN_DATABASE", kCorpusDatabase}});
  EXPECT_EQ(with_a.status, 1) << with_a.out;
  EXPECT_EQ(with_a.Named("Infected"), all) << with_a.out;

  Names programs;
  for (const std::string& name : all) {
    if (tools::scanner::IsProgramName(name)) programs.insert(name);
  }
  const ScanResult without_a =
      RunScanTool({kTestFiles, "/NOPAUSE"}, {{"RUK_SCAN_DATABASE", kCorpusDatabase}});
  EXPECT_EQ(without_a.Named("Infected"), programs) << without_a.out;
}

// The corpus's manifest says of every file whether the signatures find it.
TEST(Corpus, FoundExactlyWhereTheManifestSaysInfected) {
  if (!fs::is_directory(kCorpusDatabase)) GTEST_SKIP() << "no ZIP corpus beside the project";
  std::ifstream manifest(kCorpus + "/MANIFEST.tsv");
  std::map<std::string, Names> infected, listed;  // by folder
  std::string line;
  std::getline(manifest, line);  // header
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    ASSERT_GE(fields.size(), 6u) << line;
    const std::string& path = fields[0];
    if (path.starts_with("scanner/db/")) continue;
    const std::size_t slash = path.rfind('/');
    const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
    listed[folder].insert(name);
    if (fields[5].starts_with("INFECTED")) infected[folder].insert(name);
  }
  ASSERT_FALSE(listed.empty());
  std::size_t found = 0;
  for (const auto& [folder, names] : listed) {
    const ScanResult result = RunScanTool({kCorpus + "/" + folder, "/NOPAUSE", "/A", "/NOMEM"},
                                          {{"RUK_SCAN_DATABASE", kCorpusDatabase}});
    EXPECT_EQ(result.Named("Infected"), infected[folder]) << folder << "\n" << result.out;
    found += result.Named("Infected").size();
    // A file the manifest lists is either scanned or said not to be; never dropped.
    for (const std::string& name : result.Named("Not scanned")) EXPECT_TRUE(names.contains(name));
  }
  EXPECT_GT(found, 0u);
}

}  // namespace
}  // namespace ruk::testing::scan

// Extraction's own walk of plain archives against libzip's reading of the same archives: which
// archives the walk takes, and that it extracts what libzip's way does, message for message
// and file for file (names, modes, times, bytes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "tests/support/param_name.h"
#include "tests/tools/tool_run.h"
#include "tools/ziparchive/entry_reader.h"
#include "tools/ziparchive/extract.h"
#include "tools/ziparchive/extract_walk.h"
#include "tools/ziparchive/zip_records.h"

namespace ruk::tools_test {
namespace {

namespace fs = std::filesystem;
namespace zip = tools::ziparchive;

// An archive made by zip: directories, modes, a time set, a stored entry and deflated ones.
std::string MadeArchive(const TempDir& dir) {
  fs::create_directories(dir / "tree/sub");
  WriteFile(dir / "tree/a1.txt", std::string(3000, 'a'));
  WriteFile(dir / "tree/a2.txt", "second\n");
  WriteFile(dir / "tree/sub/big.txt", std::string(300000, 'b') + "end");
  WriteFile(dir / "tree/sub/ro.txt", "read only");
  chmod((dir / "tree/sub/ro.txt").c_str(), 0444);
  chmod((dir / "tree/a1.txt").c_str(), 0750);
  const timespec old_times[2] = {{1234567890, 0}, {1234567890, 0}};
  utimensat(AT_FDCWD, (dir / "tree/a2.txt").c_str(), old_times, 0);
  WriteFile(dir / "tree/s.txt", "stored");
  EXPECT_EQ(Shell("cd tree && zip -q -r ../A.ZIP a1.txt a2.txt sub && zip -q -0 ../A.ZIP s.txt",
                  dir.path())
                .status,
            0);
  return ReadFile(dir / "A.ZIP");
}

// Where the central directory starts and how long it is, from the end record.
struct Directory {
  std::size_t at;
  std::size_t size;
};
Directory DirectoryOf(const std::string& bytes) {
  const std::size_t end = bytes.rfind(std::string(zip::EndRecord::kSignature));
  const zip::EndRecord record{bytes.data() + end};
  return {record.directory_offset(), record.directory_size()};
}

// The offset of the central record of the `n`th entry and of its local header.
std::size_t CentralAt(const std::string& bytes, int n) {
  std::size_t at = DirectoryOf(bytes).at;
  for (int i = 0; i < n; ++i) {
    const zip::CentralRecord record{std::string_view(bytes).substr(at)};
    at += zip::CentralRecord::kSize + record.name_size() + record.extra_size() +
          record.comment_size();
  }
  return at;
}
std::size_t LocalAt(const std::string& bytes, int n) {
  return zip::CentralRecord{std::string_view(bytes).substr(CentralAt(bytes, n))}.local_offset();
}

// Renames entry `n` in its central record and local header alike (same length).
void Rename(std::string& bytes, int n, const std::string& name) {
  for (const std::size_t at : {CentralAt(bytes, n) + zip::CentralRecord::kSize,
                               LocalAt(bytes, n) + zip::LocalHeader::kSize})
    bytes.replace(at, name.size(), name);
}

struct Variant {
  const char* what;
  std::function<void(std::string&)> change;
  zip::ExtractWalk::Verdict verdict;
};

const Variant kVariants[] = {
    {"as made", [](std::string&) {}, zip::ExtractWalk::Verdict::kWalked},
    {"a stored byte changed (wrong CRC)",
     [](std::string& bytes) { bytes[bytes.find("stored") + 2] = 'X'; },
     zip::ExtractWalk::Verdict::kWalked},
    {"a deflated byte changed",
     [](std::string& bytes) {
       const std::size_t local = LocalAt(bytes, 0);
       bytes[local + zip::LocalHeader{bytes.data() + local}.size() + 4] ^= 0x55;
     },
     zip::ExtractWalk::Verdict::kWalked},
    {"a byte after the end record", [](std::string& bytes) { bytes += 'x'; },
     zip::ExtractWalk::Verdict::kLibzip},
    {"the central time unlike the local one",
     [](std::string& bytes) { bytes[CentralAt(bytes, 1) + 12] ^= 1; },
     zip::ExtractWalk::Verdict::kLibzip},
    {"the central size unlike the local one",
     [](std::string& bytes) { bytes[CentralAt(bytes, 1) + 24] ^= 1; },
     zip::ExtractWalk::Verdict::kLibzip},
    {"the first two records swapped",
     [](std::string& bytes) {
       const std::size_t first = CentralAt(bytes, 0);
       const std::size_t second = CentralAt(bytes, 1);
       const std::size_t third = CentralAt(bytes, 2);
       const std::string swapped =
           bytes.substr(second, third - second) + bytes.substr(first, second - first);
       bytes.replace(first, third - first, swapped);
     },
     zip::ExtractWalk::Verdict::kLibzip},
    {"a name given twice", [](std::string& bytes) { Rename(bytes, 1, "a1.txt"); },
     zip::ExtractWalk::Verdict::kWalked},
    {"a name not in ASCII", [](std::string& bytes) { Rename(bytes, 1, "\xe9"); },
     zip::ExtractWalk::Verdict::kLibzip},
    {"a name with a NUL", [](std::string& bytes) { Rename(bytes, 1, std::string(1, '\0')); },
     zip::ExtractWalk::Verdict::kLibzip},
    {"the end record's signature changed",
     [](std::string& bytes) { bytes[bytes.rfind(std::string(zip::EndRecord::kSignature))] = 'X'; },
     zip::ExtractWalk::Verdict::kNoEnd},
    {"cut before the end record",
     [](std::string& bytes) { bytes.resize(bytes.rfind(std::string(zip::EndRecord::kSignature))); },
     zip::ExtractWalk::Verdict::kNoEnd},
    {"the end record's signature alone",
     [](std::string& bytes) { bytes = std::string(zip::EndRecord::kSignature); },
     zip::ExtractWalk::Verdict::kLibzip},
    {"not an archive", [](std::string& bytes) { bytes = std::string(100, 'x'); },
     zip::ExtractWalk::Verdict::kNoEnd},
};

zip::ExtractWalk::Verdict Judged(const std::string& path, std::uint64_t max_entries) {
  const base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  zip::ExtractWalk walk(fd.Get());
  return walk.Judge(max_entries);
}

// Every path below `root` with its type, mode, and for files their time and bytes.
std::string Described(const std::string& root) {
  std::vector<std::string> lines;
  if (!fs::exists(root)) return "(none)";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::ostringstream line;
    line << fs::relative(entry.path(), root).string() << " " << std::oct << st.st_mode;
    if (S_ISREG(st.st_mode))
      line << std::dec << " " << st.st_mtime << " " << ReadFile(entry.path().string()).size() << " "
           << std::hash<std::string>{}(ReadFile(entry.path().string()));
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// The messages and the tree of one extraction of `archive` into `target`.
std::string Extracted(const std::string& archive, const std::string& target, bool walk) {
  zip::ExtractOptions options;
  options.keep_directories = true;
  options.max_total_bytes = std::uint64_t{64} << 20;
  options.walk_plain_archives = walk;
  std::string said;
  const bool ok =
      zip::Extract(archive, target, options, [&](const std::string& line) { said += line + "\n"; });
  return std::string(ok ? "ok\n" : "not ok\n") + said + Described(target);
}

void ExpectSameBothWays(const TempDir& dir, const std::string& archive, const std::string& what) {
  const std::string walked = Extracted(archive, dir / "walked", true);
  const std::string through_libzip = Extracted(archive, dir / "libzip", false);
  EXPECT_EQ(walked, through_libzip) << what;
  fs::remove_all(dir / "walked");
  fs::remove_all(dir / "libzip");
}

TEST(ExtractWalk, TakesOnlyWhatItReadsAsLibzipDoes) {
  TempDir dir;
  const std::string made = MadeArchive(dir);
  for (const Variant& variant : kVariants) {
    std::string bytes = made;
    variant.change(bytes);
    WriteFile(dir / "V.ZIP", bytes);
    EXPECT_EQ(Judged(dir / "V.ZIP", 1000), variant.verdict) << variant.what;
    ExpectSameBothWays(dir, dir / "V.ZIP", variant.what);
  }
  WriteFile(dir / "V.ZIP", made);
  EXPECT_EQ(Judged(dir / "V.ZIP", 4), zip::ExtractWalk::Verdict::kTooMany);
}

// The walk leaves to libzip exactly the methods libzip decodes and this program does not, and
// answers so without libzip.
TEST(ExtractWalk, LeavesToLibzipOnlyTheMethodsItDecodesAlone) {
  for (unsigned method = 0; method <= 0xffff; ++method) {
    const auto m = static_cast<std::uint16_t>(method);
    EXPECT_EQ(zip::MethodLeftToLibzip(m),
              !zip::MethodDecodedHere(m) && zip_compression_method_supported(m, 0) != 0)
        << method;
  }
  EXPECT_TRUE(zip::MethodDecodedHere(0));
  EXPECT_TRUE(zip::MethodDecodedHere(8));
  EXPECT_TRUE(zip::MethodDecodedHere(12));
}

// bzip2 entries, read here since libzip no longer decodes any method for the walk, say what
// libzip's reading says of them, sound or damaged: declared sizes too small and too large, a
// wrong CRC, a flipped byte, a stream cut short.
TEST(ExtractWalk, Bzip2EntriesAsLibzipReadsThem) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 60000; ++i) text += "w" + std::to_string(i * 7919 % 10007) + " ";
  WriteFile(dir / "text.txt", text);
  ASSERT_EQ(Shell("zip -q -Z bzip2 A.ZIP text.txt", dir.path()).status, 0);
  const std::string made = ReadFile(dir / "A.ZIP");
  const std::size_t central = made.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
  };
  // A field of the local header and the same of the central record.
  const auto both = [&](std::string& bytes, std::size_t local_at, std::uint32_t change) {
    const std::size_t central_at = local_at + 2;
    put32(bytes, local_at, zip::Le32(bytes.data() + local_at) + change);
    put32(bytes, central + central_at, zip::Le32(bytes.data() + central + central_at) + change);
  };
  struct Damage {
    const char* what;
    std::function<void(std::string&)> change;
  };
  const Damage damages[] = {
      {"sound", [](std::string&) {}},
      {"declared size too small",
       [&](std::string& b) { both(b, 22, static_cast<std::uint32_t>(-10)); }},
      {"declared size too large", [&](std::string& b) { both(b, 22, 10); }},
      {"wrong CRC", [&](std::string& b) { both(b, 14, 1); }},
      {"flipped byte", [](std::string& b) { b[b.size() / 3] ^= 0x10; }},
      {"stream cut short", [&](std::string& b) { both(b, 18, static_cast<std::uint32_t>(-100)); }},
  };
  for (const Damage& damage : damages) {
    std::string bytes = made;
    damage.change(bytes);
    WriteFile(dir / "V.ZIP", bytes);
    EXPECT_EQ(Judged(dir / "V.ZIP", 1000), zip::ExtractWalk::Verdict::kWalked) << damage.what;
    ExpectSameBothWays(dir, dir / "V.ZIP", damage.what);
  }
}

TEST(ExtractWalk, ManyEntriesAsLibzipReadsThem) {
  TempDir dir;
  fs::create_directories(dir / "tree");
  for (int i = 0; i < 300; ++i)
    WriteFile(dir / ("tree/f" + std::to_string(i)),
              std::string(static_cast<std::size_t>(i) * 7, static_cast<char>(i)));
  ASSERT_EQ(Shell("cd tree && zip -q ../A.ZIP *", dir.path()).status, 0);
  EXPECT_EQ(Judged(dir / "A.ZIP", 1000), zip::ExtractWalk::Verdict::kWalked);
  ExpectSameBothWays(dir, dir / "A.ZIP", "300 entries");
}

// An archive cut short after it was judged: the walk stops where the records still there end
// (its windows keep what it judged; past them it reads the file again), never past the file.
TEST(ExtractWalk, AnArchiveCutAfterItsJudgementEndsTheWalk) {
  TempDir dir;
  // A directory larger than the walk's window.
  ASSERT_EQ(Shell("python3 -c 'import zipfile; z = zipfile.ZipFile(\"A.ZIP\", \"w\"); "
                  "[z.writestr(\"f%05d\" % i, b\"x\") for i in range(6000)]; z.close()'",
                  dir.path())
                .status,
            0);
  const std::string bytes = ReadFile(dir / "A.ZIP");
  const base::UniqueFd fd(open((dir / "A.ZIP").c_str(), O_RDWR | O_CLOEXEC));
  zip::ExtractWalk walk(fd.Get());
  ASSERT_EQ(walk.Judge(10000), zip::ExtractWalk::Verdict::kWalked);
  ASSERT_EQ(ftruncate(fd.Get(), static_cast<off_t>(CentralAt(bytes, 5500))), 0);
  zip::EntryInfo entry;
  std::uint64_t given = 0;
  while (walk.Next(&entry)) ++given;
  EXPECT_EQ(given, 5500u);
  EXPECT_EQ(walk.entries(), 6000u);
}

// Every file of the shared corpus, walked where the walk takes it, extracts as through libzip.
class CorpusBothWays : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusBothWays, SameAsThroughLibzip) {
  TempDir dir;
  fs::copy_file(GetParam(), dir / "A.ZIP");
  ExpectSameBothWays(dir, dir / "A.ZIP", GetParam());
}

std::vector<std::string> CorpusFiles() {
  const char* chosen = std::getenv("RUK_ZIPCORPUS");
  const std::string corpus = chosen != nullptr ? chosen : RUK_ZIPCORPUS;
  std::vector<std::string> files;
  if (!fs::exists(corpus)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".zip" || extension == ".jar"))
      files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string FileName(const ::testing::TestParamInfo<std::string>& info) {
  return testing::ParamName(info.index, fs::path(info.param).filename().string());
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusBothWays);
INSTANTIATE_TEST_SUITE_P(Files, CorpusBothWays, ::testing::ValuesIn(CorpusFiles()), FileName);

}  // namespace
}  // namespace ruk::tools_test

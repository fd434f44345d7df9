// The quick check of a rewritten copy against its original's directory: a sound copy passes,
// and each kind of damage or loss sends it to the full check.
#include "tools/ziparchive/copy_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

using tools::ziparchive::CopyMatchesOriginal;
using tools::ziparchive::ReadStoredDirectory;
using tools::ziparchive::Rewrite;
using tools::ziparchive::StoredDirectory;

// The descriptor is open only while the directory is read; the result is used after it is closed.
StoredDirectory DirectoryOf(const std::string& path, const std::string& comment) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  StoredDirectory directory = ReadStoredDirectory(fd, comment);
  close(fd);
  return directory;
}

// The kept bytes are the leading part of the copy taken over from the original; entries the
// rewrite adds must start at or after that length.
bool Matches(const std::string& path, std::uint64_t kept_bytes, const Rewrite& rewrite) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool matches = CopyMatchesOriginal(fd, kept_bytes, rewrite);
  close(fd);
  return matches;
}

// A damage changes one of three inputs: the copy's bytes, the rewrite it is said to result from,
// or the length of the kept part. The last two leave the file sound but make the claim about it
// false.
struct Damage {
  const char* label;
  std::function<void(std::string& copy, Rewrite& rewrite, std::uint64_t& kept_bytes)> apply;
};

class CopyCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "a.txt", "alpha\n");
    WriteFile(dir_ / "b.txt", std::string(5000, 'b'));
    WriteFile(dir_ / "c.txt", "gamma\n");
    WriteFile(dir_ / "RUK.PRO", "");
    ASSERT_EQ(Shell("zip -q O.ZIP a.txt b.txt c.txt", dir_.path()).status, 0);
    // C.ZIP starts as the original byte for byte, then gains RUK.PRO, so its first three entries
    // should match those of O.ZIP.
    std::filesystem::copy_file(dir_ / "O.ZIP", dir_ / "C.ZIP");
    const RunResult stamped = RunTool({RUK_PKZIP, "-!a", "./C.ZIP", "./RUK.PRO"}, dir_.path());
    ASSERT_EQ(stamped.status, 0) << stamped.output;
    original_ = DirectoryOf(dir_ / "O.ZIP", "");
    ASSERT_TRUE(original_.found);
    ASSERT_EQ(original_.count(), 3u);
    rewrite_.original = &original_;
    // One flag for each of the three original entries, none of them replaced.
    rewrite_.replaced.assign(3, false);
    rewrite_.added = {"RUK.PRO"};
  }
  TempDir dir_;
  // The rewrite points at this member, so copies of the rewrite in the test still refer to the
  // same original directory.
  StoredDirectory original_;
  Rewrite rewrite_;
};

TEST_F(CopyCheck, SoundCopyPassesAndEachDamageIsCaught) {
  // zip writes its entries right up to the directory: all of them lie in the kept bytes.
  ASSERT_TRUE(Matches(dir_ / "C.ZIP", original_.offset, rewrite_));
  const std::string sound = ReadFile(dir_ / "C.ZIP");
  // The signature of a central directory record, here the first entry's. Offset 16 in that record
  // is the low byte of its CRC-32, while offset 10 of the file is the low byte of the time in the
  // first local header.
  const std::size_t directory = sound.find("PK\x01\x02");
  ASSERT_NE(directory, std::string::npos);
  const Damage damages[] = {
      {"kept record changed",
       [&](std::string& copy, Rewrite&, std::uint64_t&) { copy[directory + 16] ^= 1; }},
      {"local header disagrees",
       [](std::string& copy, Rewrite&, std::uint64_t&) { copy[10] ^= 1; }},
      {"entry runs past the kept bytes",
       [](std::string&, Rewrite&, std::uint64_t& kept_bytes) { --kept_bytes; }},
      {"new entry inside the kept bytes",
       [](std::string&, Rewrite&, std::uint64_t& kept_bytes) { ++kept_bytes; }},
      {"added entry under another name",
       [](std::string&, Rewrite& rewrite, std::uint64_t&) { rewrite.added = {"OTHER.PRO"}; }},
      {"an entry missing",
       [](std::string&, Rewrite& rewrite, std::uint64_t&) { rewrite.added.clear(); }},
      {"not the comment asked for",
       [](std::string&, Rewrite& rewrite, std::uint64_t&) { rewrite.comment = "note"; }},
      {"cut short", [](std::string& copy, Rewrite&, std::uint64_t&) { copy.pop_back(); }},
  };
  for (const Damage& damage : damages) {
    std::string copy = sound;
    Rewrite rewrite = rewrite_;
    // The original's directory offset is where c.txt ends and RUK.PRO begins in the copy. One byte
    // less cuts into c.txt, and one more reaches into RUK.PRO.
    std::uint64_t kept_bytes = original_.offset;
    damage.apply(copy, rewrite, kept_bytes);
    WriteFile(dir_ / "D.ZIP", copy);
    // An expectation rather than an assertion, so one missed damage does not hide the others. Each
    // round starts from fresh copies, so damages never add up.
    EXPECT_FALSE(Matches(dir_ / "D.ZIP", kept_bytes, rewrite)) << damage.label;
  }
}

}  // namespace
}  // namespace ruk::tools_test

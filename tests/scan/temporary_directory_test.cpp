// Where the engine unpacks: TMPDIR when set, else a memory filesystem only where it is safe
// to share and roomy, else /tmp.
#include "tools/scanner/temporary_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <linux/magic.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_mount.h"

namespace ruk::testing::scan {
namespace {

using tools::scanner::ChooseTemporaryDirectory;

TEST(TemporaryDirectory, TmpdirWhenSetIsTakenBeforeAMemoryFilesystem) {
  TempDir named;
  std::string warning;
  const auto choice = ChooseTemporaryDirectory(named.Path().c_str(), warning);
  ASSERT_TRUE(choice);
  EXPECT_EQ(*choice, named.Path());
  EXPECT_EQ(warning, "");
}

TEST(TemporaryDirectory, ADiskDirectoryIsNoMemoryFilesystem) {
  TempDir disk;
  struct statfs filesystem {};
  ASSERT_EQ(statfs(disk.Path().c_str(), &filesystem), 0);
  // On a memory filesystem this case would prove nothing: with the sticky mode set below and
  // enough room, the directory could be chosen, and the expected /tmp would not hold.
  if (filesystem.f_type == TMPFS_MAGIC) GTEST_SKIP() << "the temporary directory is in memory";
  // Mode 01777 rules out the permissions as the reason for passing the directory over, which
  // leaves the filesystem's type.
  ASSERT_EQ(chmod(disk.Path().c_str(), 01777), 0);
  std::string warning;
  // An empty name counts as unset, just as null does; taken literally it would give an empty path
  // instead of /tmp.
  for (const char* named : {static_cast<const char*>(nullptr), ""}) {
    const auto choice = ChooseTemporaryDirectory(named, warning, disk.Path().c_str());
    ASSERT_TRUE(choice) << choice.failure().words;
    EXPECT_EQ(*choice, "/tmp");
  }
  EXPECT_EQ(warning, "");
}

// A memory filesystem mounted for the case: taken only when sticky and roomy.
struct MemoryCase {
  const char* name;
  const char* size;
  mode_t mode;
  bool taken;
};

class MemoryFilesystem : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryFilesystem, IsTakenOnlyWhenShareableAndRoomy) {
  // A non-empty text says why the case cannot mount anything, and becomes the skip message.
  if (const std::string& why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  const MemoryCase& c = GetParam();
  TempDir dir;
  const std::string target = dir / "memory";
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  TestMount mounted("", target, c.size);  // a size is a bound, not memory taken
  ASSERT_EQ(mounted.Error(), "");
  // The mode is set after mounting so that it lands on the root of the mounted filesystem; set
  // earlier, it would stay on the directory hidden beneath.
  ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
  std::string warning;
  const auto choice = ChooseTemporaryDirectory(nullptr, warning, target.c_str());
  ASSERT_TRUE(choice) << choice.failure().words;
  EXPECT_EQ(*choice, c.taken ? target : "/tmp");
  EXPECT_EQ(warning, "");
}

// Each refused case differs from the accepted one in a single respect: 1m instead of 1t, or 0777
// without the sticky bit 01000.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryFilesystem,
                         ::testing::Values(MemoryCase{"StickyAndRoomy", "1t", 01777, true},
                                           MemoryCase{"TooSmall", "1m", 01777, false},
                                           MemoryCase{"NotSticky", "1t", 0777, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ruk::testing::scan

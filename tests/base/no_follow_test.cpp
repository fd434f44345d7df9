// Directories opened a component at a time without following a link.
#include "base/no_follow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ruk::base {
namespace {

namespace fs = std::filesystem;

TEST(OpenDirectoryNoFollow, OpensOnlyRealDirectoriesAndSaysWhereItStopped) {
  const testing::TempDir dir;
  fs::create_directories(dir / "a/b");
  testing::WriteFile(dir / "a/file", "x");
  fs::create_directory_symlink(dir / "a/b", dir / "link");
  fs::create_directory_symlink("b", dir / "a/inner");
  fs::create_symlink("nowhere", dir / "a/dangling");
  const UniqueFd start(open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(start.Valid());

  constexpr NoFollowWalk kListed{};
  constexpr NoFollowWalk kPlace{.end = DirectoryUse::kPlace};
  constexpr NoFollowWalk kMade{.make_missing = true};
  struct Case {
    std::vector<std::string> components;
    NoFollowWalk walk;
    std::string opened;  // relative to the temporary directory; empty when refused
    int error_number;
    std::size_t reached;
  } const cases[] = {
      {{"a", "b"}, kListed, "a/b", 0, 2},
      {{"a", "b"}, kPlace, "a/b", 0, 2},
      {{}, kListed, ".", 0, 0},
      {{"link"}, kListed, "", ELOOP, 0},
      {{"link", "x"}, kMade, "", ELOOP, 0},
      {{"a", "inner"}, kPlace, "", ELOOP, 1},
      {{"a", "dangling"}, kMade, "", ELOOP, 1},  // never made through
      {{"a", "file"}, kListed, "", ENOTDIR, 1},
      {{"a", "file", "c"}, kMade, "", ENOTDIR, 1},
      {{"a", "missing", "c"}, kListed, "", ENOENT, 1},
      {{"a", "made", "c"}, kMade, "a/made/c", 0, 3},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& part : c.components) line += "/" + part;
    std::size_t reached = 99;
    errno = 0;
    const UniqueFd fd = OpenDirectoryNoFollow(start.Get(), c.components, c.walk, &reached);
    const int error_number = errno;
    if (c.opened.empty()) {
      EXPECT_FALSE(fd.Valid()) << line;
      EXPECT_EQ(error_number, c.error_number) << line << ": " << std::strerror(error_number);
      EXPECT_EQ(reached, c.reached) << line;
      continue;
    }
    ASSERT_TRUE(fd.Valid()) << line << ": " << std::strerror(error_number);
    EXPECT_EQ(reached, c.reached) << line;
    struct stat got {
    }, want{};
    ASSERT_EQ(fstat(fd.Get(), &got), 0);
    ASSERT_EQ(lstat((dir / c.opened).c_str(), &want), 0) << line;
    EXPECT_TRUE(S_ISDIR(want.st_mode)) << line;
    EXPECT_EQ(got.st_ino, want.st_ino) << line;
    const bool place = (fcntl(fd.Get(), F_GETFL) & O_PATH) != 0;
    EXPECT_EQ(place, c.walk.end == DirectoryUse::kPlace) << line;
  }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_FALSE(fs::exists(dir / "a/b/x"));
}

}  // namespace
}  // namespace ruk::base

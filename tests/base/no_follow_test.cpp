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

// Each walk starts at the same O_PATH descriptor over one shared tree, so what an earlier case
// makes is still there for the later ones.
TEST(OpenDirectoryNoFollow, OpensOnlyRealDirectoriesAndSaysWhereItStopped) {
  const testing::TempDir dir;
  fs::create_directories(dir / "a/b");
  testing::WriteFile(dir / "a/file", "x");
  fs::create_directory_symlink(dir / "a/b", dir / "link");
  fs::create_directory_symlink("b", dir / "a/inner");
  fs::create_symlink("nowhere", dir / "a/dangling");
  const UniqueFd start(open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(start.Valid());

  // The three walks differ in one thing each: the default one ends in an ordinary descriptor,
  // kPlace ends in an O_PATH one, and kMade creates the components that are missing.
  constexpr NoFollowWalk kListed{};
  constexpr NoFollowWalk kPlace{.end = DirectoryUse::kPlace};
  constexpr NoFollowWalk kMade{.make_missing = true};
  struct Case {
    std::vector<std::string> components;
    std::string opened;  // relative to the temporary directory; empty when refused
    // Counts the components opened before the walk ended: for a, file, c it is 1, since a opens,
    // file is no directory and c is not tried.
    std::size_t reached;
    NoFollowWalk walk;
    int error_number;
  } const cases[] = {
      {{"a", "b"}, "a/b", 2, kListed, 0},
      {{"a", "b"}, "a/b", 2, kPlace, 0},
      {{}, ".", 0, kListed, 0},
      {{"link"}, "", 0, kListed, ELOOP},
      {{"link", "x"}, "", 0, kMade, ELOOP},
      {{"a", "inner"}, "", 1, kPlace, ELOOP},
      {{"a", "dangling"}, "", 1, kMade, ELOOP},  // never made through
      {{"a", "file"}, "", 1, kListed, ENOTDIR},
      {{"a", "file", "c"}, "", 1, kMade, ENOTDIR},
      {{"a", "missing", "c"}, "", 1, kListed, ENOENT},
      {{"a", "made", "c"}, "a/made/c", 3, kMade, 0},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& part : c.components) line += "/" + part;
    // No case expects 99, so a walk that leaves the count unset fails the comparison.
    std::size_t reached = 99;
    errno = 0;
    const UniqueFd fd = OpenDirectoryNoFollow(start.Get(), c.components, c.walk, &reached);
    // Copied at once, because the checks below make calls of their own that may change errno.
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
    // lstat does not follow a link in the last component, so the inode compared is that of the
    // directory itself.
    ASSERT_EQ(lstat((dir / c.opened).c_str(), &want), 0) << line;
    EXPECT_TRUE(S_ISDIR(want.st_mode)) << line;
    EXPECT_EQ(got.st_ino, want.st_ino) << line;
    const bool place = (fcntl(fd.Get(), F_GETFL) & O_PATH) != 0;
    EXPECT_EQ(place, c.walk.end == DirectoryUse::kPlace) << line;
  }
  // Had a kMade walk created through a link, the dangling one would have produced nowhere and
  // link/x would have produced a/b/x.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_FALSE(fs::exists(dir / "a/b/x"));
}

}  // namespace
}  // namespace ruk::base

// The pieces host/ and tools/ share: writing everything, and a file replaced whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/read_all.h"
#include "base/replacement_file.h"
#include "base/unique_fd.h"
#include "base/write_all.h"
#include "tests/support/temp_dir.h"

namespace ruk::base {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string Contents(const std::string& path) {
  std::string bytes;
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  for (ssize_t got; fd.Valid() && (got = read(fd.Get(), buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A pipe far smaller than what is written, non-blocking: every byte still arrives in order.
TEST(WriteAll, WaitsForRoomOnANonBlockingDescriptor) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  ASSERT_EQ(fcntl(writer.Get(), F_SETFL, O_NONBLOCK), 0);
  std::string sent(1 << 20, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread drain([&] {
    char buffer[8192];
    for (ssize_t got; (got = read(reader.Get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(got));
  });
  EXPECT_EQ(WriteAll(writer.Get(), sent), 0);
  writer.Reset();
  drain.join();
  EXPECT_EQ(received, sent);
}

TEST(WriteAll, TellsTheErrorNumber) {
  const struct {
    const char* label;
    int fd;
    int expected;
  } cases[] = {
      {"full device", open("/dev/full", O_WRONLY | O_CLOEXEC), ENOSPC},
      {"no descriptor", -1, EBADF},
      {"read only", open("/dev/null", O_RDONLY | O_CLOEXEC), EBADF},
  };
  for (const auto& c : cases) {
    const UniqueFd owned(c.fd);
    errno = 0;
    EXPECT_EQ(WriteAll(c.fd, "some bytes"), c.expected) << c.label;
  }
}

TEST(WriteAll, AtAnOffsetLeavesTheFileOffsetAlone) {
  TempDir dir;
  const UniqueFd fd(open((dir / "f").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(WriteAll(fd.Get(), "0123456789"), 0);
  ASSERT_EQ(WriteAllAt(fd.Get(), "abc", 2), 0);
  ASSERT_EQ(WriteAll(fd.Get(), "!"), 0);
  EXPECT_EQ(Contents(dir / "f"), "01abc56789!");
}

// Bytes through a pipe, the writer's end left open when asked, so that a read that waited for
// the end would hang the test.
std::string ReadThroughPipe(const std::string& sent, std::size_t max, int stop, int* result) {
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  EXPECT_EQ(WriteAll(writer.Get(), sent), 0);
  if (stop < 0) writer.Reset();
  std::string bytes;
  *result = ReadAll(reader.Get(), max, bytes, stop);
  return bytes;
}

TEST(ReadAll, BoundedAndEndedByItsMark) {
  const struct {
    const char* label;
    std::string sent;
    std::size_t max;
    int stop;
    int result;
    std::string read;
  } cases[] = {
      {"to the end", "abc", 10, -1, 0, "abc"},
      {"exactly the most", "abcd", 4, -1, 0, "abcd"},
      {"one byte over", "abcde", 4, -1, EFBIG, "abcd"},
      {"nothing", "", 0, -1, 0, ""},
      {"the mark ends it, the rest left out",
       std::string("ab\x1a"
                   "cd"),
       10, 0x1a, 0, "ab"},
      {"the mark at the start",
       "\x1a"
       "abc",
       10, 0x1a, 0, ""},
      {"over the most before the mark", std::string("abcde\x1a"), 4, 0x1a, EFBIG, "abcd"},
      {"the most before the mark", std::string("abcd\x1a"), 4, 0x1a, 0, "abcd"},
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(ReadThroughPipe(c.sent, c.max, c.stop, &result), c.read) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
  }
}

TEST(ReadAll, TellsTheErrorNumber) {
  std::string bytes;
  EXPECT_EQ(ReadAll(-1, 10, bytes), EBADF);
  TempDir dir;
  const UniqueFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(ReadAll(directory.Get(), 10, bytes), EISDIR);
}

// Before the commit the target is as it was, and an unnamed file shows no name at all; after
// it the target holds the new bytes, with the mode asked for, and nothing else is left.
TEST(ReplacementFile, CommitPutsTheWholeFileInPlaceEitherWay) {
  for (const bool unnamed : {true, false}) {
    for (const bool through_proc : {true, false}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (through_proc ? " proc" : ""));
      TempDir dir;
      testing::WriteFile(dir / "T", "old");
      const UniqueFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ReplacementFile file;
      ASSERT_EQ(file.Create(directory.Get(), "T", {unnamed, through_proc}), 0);
      ASSERT_EQ(WriteAll(file.fd(), "new bytes"), 0);
      EXPECT_EQ(Contents(dir / "T"), "old");
      const std::vector<std::string> before = Names(dir.Path());
      if (unnamed) {
        EXPECT_EQ(before, std::vector<std::string>{"T"});
      } else {
        ASSERT_EQ(before.size(), 2u);
        EXPECT_TRUE(before[0].starts_with(".T.") && before[0].ends_with(".tmp")) << before[0];
      }
      ReplacementFile::Stage stage{};
      ASSERT_EQ(file.Commit({.mode = 0640, .owner = std::nullopt}, &stage), 0);
      EXPECT_EQ(Contents(dir / "T"), "new bytes");
      EXPECT_EQ(fs::status(dir / "T").permissions(),
                fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"T"});
    }
  }
}

// A rename that cannot be done (a non-empty directory in the way) leaves the target and the
// directory as they were, and says where it failed.
TEST(ReplacementFile, FailedCommitLeavesTargetAndNoTemporary) {
  for (const bool unnamed : {true, false}) {
    TempDir dir;
    fs::create_directories(dir / "T/inside");
    const UniqueFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ReplacementFile file;
    ASSERT_EQ(file.Create(directory.Get(), "T", {unnamed, true}), 0);
    ASSERT_EQ(WriteAll(file.fd(), "new"), 0);
    ReplacementFile::Stage stage{};
    EXPECT_NE(file.Commit({.mode = 0644, .owner = std::nullopt}, &stage), 0);
    EXPECT_EQ(stage, ReplacementFile::Stage::kRename);
    EXPECT_TRUE(fs::is_directory(dir / "T/inside"));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"T"});
  }
}

// Dropped without a commit: nothing is left and the target is untouched.
TEST(ReplacementFile, DroppedUncommittedLeavesNothing) {
  TempDir dir;
  testing::WriteFile(dir / "T", "old");
  const UniqueFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  {
    ReplacementFile file;
    ASSERT_EQ(file.Create(directory.Get(), "T", {.unnamed = false}), 0);
    ASSERT_EQ(WriteAll(file.fd(), "new"), 0);
  }
  EXPECT_EQ(Contents(dir / "T"), "old");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"T"});
}

// Where the process may give files away (as root), the owner asked for is the new file's.
TEST(ReplacementFile, KeepsTheOwnerWhereAllowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const UniqueFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ReplacementFile file;
  ASSERT_EQ(file.Create(directory.Get(), "T"), 0);
  ReplacementFile::Stage stage{};
  ASSERT_EQ(file.Commit({.mode = 04755, .owner = std::pair{uid_t{65534}, gid_t{65534}}}, &stage),
            0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "T").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 04755u);  // set after the owner, so the set-id bit stays
}

}  // namespace
}  // namespace ruk::base

#include "host/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "errors/errors.h"
#include "tests/support/temp_dir.h"

namespace ruk::host::files {
namespace {

using testing::FileBytes;
using testing::TempDirectory;
using testing::WriteFile;

TEST(ErrorNumberFor, MapsLinuxErrorsByOneTable) {
  const struct {
    int errno_value;
    bool removal;
    bool on_directory;
    int number;
  } cases[] = {
      {ENOENT, false, false, 53},       {ENOENT, false, true, 76},  {ENOTDIR, false, false, 53},
      {ENOTDIR, false, true, 76},       {EACCES, false, false, 75}, {EPERM, false, false, 75},
      {EISDIR, false, false, 75},       {EBUSY, false, false, 75},  {ENOTEMPTY, true, false, 75},
      {EEXIST, true, false, 75},        {ELOOP, false, false, 75},  {EROFS, false, false, 70},
      {EEXIST, false, false, 58},       {ENOSPC, false, false, 61}, {EDQUOT, false, false, 61},
      {EIO, false, false, 57},          {EMFILE, false, false, 67}, {ENFILE, false, false, 67},
      {ENAMETOOLONG, false, false, 64}, {ENXIO, false, false, 68},  {ENODEV, false, false, 68},
      {EINVAL, false, false, 75},       {EXDEV, false, false, 75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberFor(c.errno_value, c.removal, c.on_directory), c.number)
        << "errno " << c.errno_value << " removal " << c.removal << " dir " << c.on_directory;
  }
}

TEST(CreateEmpty, CreatesOrEmptiesARegularFile) {
  TempDirectory dir;
  EXPECT_EQ(CreateEmpty("M.PRO"), 0);
  EXPECT_EQ(FileBytes("M.PRO"), "");
  WriteFile("M.PRO", "old content");
  EXPECT_EQ(CreateEmpty("M.PRO"), 0);
  EXPECT_EQ(FileBytes("M.PRO"), "");
}

// A read-only file of that name cannot be opened for writing, also when running as root,
// which the permission bits do not stop.
TEST(CreateEmpty, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  TempDirectory dir;
  WriteFile("RO.PRO", "kept");
  ::chmod("RO.PRO", 0444);
  EXPECT_EQ(CreateEmpty("RO.PRO"), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "RO.PRO is read-only");
  EXPECT_EQ(FileBytes("RO.PRO"), "kept");
  // One made read-only by the umask as it is created is still created.
  const mode_t umask_before = ::umask(0222);
  EXPECT_EQ(CreateEmpty("NEW.PRO"), 0);
  ::umask(umask_before);
  EXPECT_EQ(FileBytes("NEW.PRO"), "");
}

TEST(CreateEmpty, RefusesWhatIsNotARegularFile) {
  TempDirectory dir;
  WriteFile("target", "kept");
  std::filesystem::create_symlink("target", "LINK.PRO");
  EXPECT_EQ(CreateEmpty("LINK.PRO"), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "Too many levels of symbolic links");
  EXPECT_EQ(FileBytes("target"), "kept");
  std::filesystem::create_symlink("missing", "DANGLING.PRO");
  EXPECT_EQ(CreateEmpty("DANGLING.PRO"), errors::kPathFileAccess);
  EXPECT_FALSE(std::filesystem::exists("missing"));
  std::filesystem::create_directory("DIR.PRO");
  EXPECT_EQ(CreateEmpty("DIR.PRO"), errors::kPathFileAccess);
  ASSERT_EQ(::mkfifo("FIFO.PRO", 0644), 0);
  EXPECT_EQ(CreateEmpty("FIFO.PRO"), errors::kDeviceUnavailable);  // no reader: never blocks
  EXPECT_EQ(CreateEmpty("NOWHERE/M.PRO"), errors::kPathNotFound);
}

TEST(ReadAll, ReadsOnlyARegularFileUpToTheLimit) {
  TempDirectory dir;
  std::string bytes = "untouched";
  EXPECT_EQ(ReadAll("NONE.CFG", 100, bytes), errors::kFileNotFound);
  WriteFile("A.CFG", std::string(100, 'a'));
  EXPECT_EQ(ReadAll("A.CFG", 100, bytes), 0);
  EXPECT_EQ(bytes, std::string(100, 'a'));
  bytes = "untouched";
  EXPECT_EQ(ReadAll("A.CFG", 99, bytes), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "A.CFG is larger than 99 bytes");
  EXPECT_EQ(bytes, "untouched");
  std::filesystem::create_symlink("A.CFG", "LINK.CFG");
  EXPECT_EQ(ReadAll("LINK.CFG", 100, bytes), 0);  // reading through a link harms nothing
  ASSERT_EQ(::mkfifo("FIFO.CFG", 0644), 0);
  EXPECT_EQ(ReadAll("FIFO.CFG", 100, bytes), errors::kPathFileAccess);  // and does not block
  EXPECT_EQ(LastFailureCause(), "FIFO.CFG is not a regular file");
  std::filesystem::create_symlink("/dev/zero", "ZERO.CFG");
  EXPECT_EQ(ReadAll("ZERO.CFG", 100, bytes), errors::kPathFileAccess);
  EXPECT_EQ(ReadAll("A.CFG/X", 100, bytes), errors::kPathNotFound);
}

TEST(Replace, WritesTheNewContentAndLeavesNoTemporaryFile) {
  TempDirectory dir;
  EXPECT_EQ(Replace("S.CFG", "first"), 0);
  EXPECT_EQ(Replace("S.CFG", "second"), 0);
  EXPECT_EQ(FileBytes("S.CFG"), "second");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Replace, ReplacesALinkInsteadOfWritingThroughIt) {
  TempDirectory dir;
  WriteFile("target", "kept");
  std::filesystem::create_symlink("target", "S.CFG");
  EXPECT_EQ(Replace("S.CFG", "new"), 0);
  EXPECT_EQ(FileBytes("target"), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink("S.CFG"));
  EXPECT_EQ(FileBytes("S.CFG"), "new");
}

TEST(Replace, RefusesAReadOnlyFileADirectoryAndAMissingDirectory) {
  TempDirectory dir;
  WriteFile("RO.CFG", "kept");
  ::chmod("RO.CFG", 0444);
  EXPECT_EQ(Replace("RO.CFG", "new"), errors::kPathFileAccess);
  EXPECT_EQ(FileBytes("RO.CFG"), "kept");
  std::filesystem::create_directory("D.CFG");
  EXPECT_EQ(Replace("D.CFG", "new"), errors::kPathFileAccess);
  EXPECT_EQ(Replace("NOWHERE/S.CFG", "new"), errors::kPathNotFound);
}

TEST(Replace, WorksInAnotherDirectory) {
  TempDirectory dir;
  std::filesystem::create_directory("sub");
  EXPECT_EQ(Replace("sub/S.CFG", "in sub"), 0);
  EXPECT_EQ(FileBytes("sub/S.CFG"), "in sub");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("sub")) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace ruk::host::files

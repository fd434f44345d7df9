/*
 * Checks the file operations against a real filesystem: the mapping from errno to error number,
 * then making and deleting a marker file, reading under a size limit, and replacing a file's
 * content. The filesystem tests set up a temporary directory and work in it through relative
 * names. A refusal is checked by its returned number, often by the cause text read straight after
 * it, and by the bytes or names that must have survived.
 */
#include "host/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "errors/errors.h"
#include "tests/support/deep_chain.h"
#include "tests/support/temp_dir.h"

namespace ruk::host::fileops {
namespace {

using testing::FileBytes;
using testing::TempDirectory;
using testing::WriteFile;

TEST(ErrorNumberFor, MapsLinuxErrorsByOneTable) {
  // One errno can give different numbers: ENOENT is 53 for a file but 76 on a directory, and
  // EEXIST is 58 in general but 75 in a removal, where POSIX lets rmdir report a directory that is
  // not empty as either EEXIST or ENOTEMPTY.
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
    // All rows share this assertion, so the message prints the inputs to tell which row failed.
    EXPECT_EQ(ErrorNumberFor(c.errno_value, c.removal, c.on_directory), c.number)
        << "errno " << c.errno_value << " removal " << c.removal << " dir " << c.on_directory;
  }
}

// The identity of the file `path` names, as CreateMarker records it.
MarkerFile IdentityOf(const char* path) {
  struct stat status {};
  // lstat identifies a link itself, not the file it points to.
  if (::lstat(path, &status) != 0) return {};
  return {true, static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

TEST(CreateMarker, CreatesOrTakesOnlyAnEmptySingleLinkedFile) {
  TempDirectory dir;
  MarkerFile marker;
  EXPECT_EQ(CreateMarker("M.PRO", marker), 0);
  EXPECT_EQ(FileBytes("M.PRO"), "");
  EXPECT_TRUE(marker.made);
  EXPECT_EQ(marker.inode, IdentityOf("M.PRO").inode);
  // An earlier run's leftover is taken as it is.
  MarkerFile again;
  EXPECT_EQ(CreateMarker("M.PRO", again), 0);
  // The same inode shows that the second call took the existing file and recorded its identity.
  EXPECT_EQ(again.inode, marker.inode);
}

// What RUK did not make is refused and left exactly as it was.
TEST(CreateMarker, RefusesAFileItDidNotMake) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("keep.txt", "precious");
  std::filesystem::create_hard_link("keep.txt", "RUK.PRO");
  // This file has both content and a second name; the cause shows that content is reported first.
  // The empty file below isolates the link count.
  EXPECT_EQ(CreateMarker("RUK.PRO", marker), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "RUK.PRO is not empty, so RUK did not make it");
  EXPECT_EQ(FileBytes("keep.txt"), "precious");
  std::filesystem::remove("RUK.PRO");
  WriteFile("EMPTY", "");
  std::filesystem::create_hard_link("EMPTY", "RUK.PRO");
  EXPECT_EQ(CreateMarker("RUK.PRO", marker), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "RUK.PRO is another file's name as well");
  std::filesystem::remove("RUK.PRO");
  WriteFile("ruk.pro", "");
  EXPECT_EQ(CreateMarker("RUK.PRO", marker), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "ruk.pro already answers to the name RUK.PRO");
  EXPECT_FALSE(std::filesystem::exists("RUK.PRO")) << "nothing made beside the user's file";
  // One marker went through all three refusals, so none of them may have filled it in.
  EXPECT_FALSE(marker.made);
}

TEST(DeleteMarker, DeletesOnlyTheFileItMade) {
  TempDirectory dir;
  MarkerFile marker;
  ASSERT_EQ(CreateMarker("RUK.PRO", marker), 0);
  // Another file now holds the name: it stays.
  std::filesystem::rename("RUK.PRO", "mine");
  // Renaming keeps the inode, so "mine" is still the file the marker describes. While it exists
  // its inode number cannot be reused, so the new RUK.PRO surely has another identity, though it
  // is just as empty.
  WriteFile("RUK.PRO", "");
  EXPECT_EQ(DeleteMarker("RUK.PRO", marker), errors::kFileNotFound);
  EXPECT_EQ(LastFailureCause(), "RUK.PRO is not the file RUK made");
  EXPECT_TRUE(std::filesystem::exists("RUK.PRO"));
  // The user's file in another letter case is never taken for it.
  std::filesystem::rename("RUK.PRO", "ruk.pro");
  EXPECT_EQ(DeleteMarker("RUK.PRO", marker), errors::kFileNotFound);
  EXPECT_EQ(LastFailureCause(), "RUK.PRO is not there");
  EXPECT_TRUE(std::filesystem::exists("ruk.pro"));
  // Its own file, under any letter case, is deleted.
  std::filesystem::remove("ruk.pro");
  // This brings back the inode recorded at creation, so the identity matches although the spelling
  // differs.
  std::filesystem::rename("mine", "Ruk.Pro");
  EXPECT_EQ(DeleteMarker("RUK.PRO", marker), 0);
  EXPECT_FALSE(std::filesystem::exists("Ruk.Pro"));
  EXPECT_EQ(DeleteMarker("RUK.PRO", marker), errors::kFileNotFound);
  // A marker that was never filled in deletes nothing.
  EXPECT_EQ(DeleteMarker("RUK.PRO", MarkerFile{}), errors::kFileNotFound);
}

// A read-only file of that name cannot be opened for writing, also when running as root,
// which the permission bits do not stop.
TEST(CreateMarker, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("RO.PRO", "kept");
  ::chmod("RO.PRO", 0444);
  // The file is not empty either, yet the cause named is the read-only mode.
  EXPECT_EQ(CreateMarker("RO.PRO", marker), errors::kPathFileAccess);
  EXPECT_EQ(LastFailureCause(), "RO.PRO is read-only");
  EXPECT_EQ(FileBytes("RO.PRO"), "kept");
  // One made read-only by the umask as it is created is still created.
  const mode_t umask_before = ::umask(0222);
  // The mask strips every write bit from the new file, so a read-only check must not catch a file
  // this very call creates. The mask belongs to the whole process; EXPECT lets the test go on and
  // restore it even after a failure.
  EXPECT_EQ(CreateMarker("NEW.PRO", marker), 0);
  ::umask(umask_before);
  EXPECT_EQ(FileBytes("NEW.PRO"), "");
}

TEST(CreateMarker, RefusesWhatIsNotARegularFile) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("target", "kept");
  std::filesystem::create_symlink("target", "LINK.PRO");
  EXPECT_EQ(CreateMarker("LINK.PRO", marker), errors::kPathFileAccess);
  // This is the system's text for ELOOP, which the table above maps to 75.
  EXPECT_EQ(LastFailureCause(), "Too many levels of symbolic links");
  EXPECT_EQ(FileBytes("target"), "kept");
  std::filesystem::create_symlink("missing", "DANGLING.PRO");
  EXPECT_EQ(CreateMarker("DANGLING.PRO", marker), errors::kPathFileAccess);
  // Creating through the dangling link would have made its target.
  EXPECT_FALSE(std::filesystem::exists("missing"));
  std::filesystem::create_directory("DIR.PRO");
  EXPECT_EQ(CreateMarker("DIR.PRO", marker), errors::kPathFileAccess);
  ASSERT_EQ(::mkfifo("FIFO.PRO", 0644), 0);
  EXPECT_EQ(CreateMarker("FIFO.PRO", marker),
            errors::kDeviceUnavailable);  // no reader: never blocks
  EXPECT_EQ(CreateMarker("NOWHERE/M.PRO", marker), errors::kPathNotFound);
}

TEST(ReadAll, ReadsOnlyARegularFileUpToTheLimit) {
  TempDirectory dir;
  std::string bytes = "untouched";
  EXPECT_EQ(ReadAll("NONE.CFG", 100, bytes), errors::kFileNotFound);
  WriteFile("A.CFG", std::string(100, 'a'));
  // The limit is inclusive: 100 bytes pass a limit of 100 and fail one of 99, and the refused read
  // leaves the caller's string alone.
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
  // The device never reaches an end and reports no size, so a check of the reported size alone
  // would not stop the read.
  EXPECT_EQ(ReadAll("ZERO.CFG", 100, bytes), errors::kPathFileAccess);
  // A.CFG is a file, so it cannot serve as a directory; the answer differs from that for the
  // missing NONE.CFG above.
  EXPECT_EQ(ReadAll("A.CFG/X", 100, bytes), errors::kPathNotFound);
}

TEST(Replace, WritesTheNewContentAndLeavesNoTemporaryFile) {
  TempDirectory dir;
  EXPECT_EQ(Replace("S.CFG", "first"), 0);
  EXPECT_EQ(Replace("S.CFG", "second"), 0);
  EXPECT_EQ(FileBytes("S.CFG"), "second");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  // S.CFG itself is the one entry; a leftover temporary file would make it two.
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
  // Renaming over a file needs write permission on the directory, not on the file, so the mode
  // alone would not stop a replacement; the refusal has to be deliberate.
  EXPECT_EQ(Replace("RO.CFG", "new"), errors::kPathFileAccess);
  EXPECT_EQ(FileBytes("RO.CFG"), "kept");
  std::filesystem::create_directory("D.CFG");
  EXPECT_EQ(Replace("D.CFG", "new"), errors::kPathFileAccess);
  EXPECT_EQ(Replace("NOWHERE/S.CFG", "new"), errors::kPathNotFound);
}

// As root, a file saved over keeps its owner and group, so that its owner can still read it.
TEST(Replace, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDirectory dir;
  WriteFile("S.CFG", "old");
  ASSERT_EQ(::chown("S.CFG", 65534, 65534), 0);
  ASSERT_EQ(::chmod("S.CFG", 0640), 0);
  EXPECT_EQ(Replace("S.CFG", "new"), 0);
  struct stat status {};
  ASSERT_EQ(::stat("S.CFG", &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  // The mask drops the file type bits, leaving the permissions to compare with 0640.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(FileBytes("S.CFG"), "new");
  // A file that did not exist is the saver's own.
  EXPECT_EQ(Replace("NEW.CFG", "new"), 0);
  ASSERT_EQ(::stat("NEW.CFG", &status), 0);
  // The skip above ensures that the saver is root, hence user 0.
  EXPECT_EQ(status.st_uid, 0u);
}

TEST(Replace, WorksInAnotherDirectory) {
  TempDirectory dir;
  std::filesystem::create_directory("sub");
  EXPECT_EQ(Replace("sub/S.CFG", "in sub"), 0);
  EXPECT_EQ(FileBytes("sub/S.CFG"), "in sub");
  // Counting inside "sub" shows that no temporary file stays beside the target there.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("sub")) ++entries;
  EXPECT_EQ(entries, 1);
}

// The names are relative to the current directory, so depth is no limit.
TEST(FileOps, WorkInACurrentDirectoryDeeperThanPathMax) {
  TempDirectory dir;
  // The chain is declared after the directory and so is destroyed before it.
  const testing::DeepChain chain(dir.Path().string());
  chain.Enter();
  std::string bytes;
  MarkerFile marker;
  EXPECT_EQ(CreateMarker("RUK.PRO", marker), 0);
  EXPECT_EQ(Replace("RUK.CFG", "first"), 0);
  EXPECT_EQ(Replace("RUK.CFG", "second"), 0);
  EXPECT_EQ(ReadAll("RUK.CFG", 100, bytes), 0);
  EXPECT_EQ(bytes, "second");
  // An absolute path this long would fail with ENAMETOOLONG, so the chain does the lookup.
  EXPECT_TRUE(chain.Exists("RUK.PRO"));
}

}  // namespace
}  // namespace ruk::host::fileops

/*
 * Exercises the operations behind a marker file (CreateMarker, DeleteMarker), a bounded read
 * (ReadAll) and a whole-file save (Replace) on real files. Each file test starts with a
 * TempDirectory and then uses bare names, so it counts on that directory being current and empty.
 * CreateMarker fills in a MarkerFile with the identity of the file it made, and DeleteMarker needs
 * that same object later to recognize the file. Refusals are compared by error number, often with
 * their wording, and the files involved are then checked for changes.
 */
#include "host/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

#include "errors/errors.h"
#include "tests/support/deep_chain.h"
#include "tests/support/temp_dir.h"

namespace ruk::host::fileops {
namespace {

using testing::FileBytes;
using testing::TempDirectory;
using testing::WriteFile;

// The error number of a result (0 when it succeeded), for the tables of numbers.
template <typename T>
int NumberOf(const FileResult<T>& result) {
  return result ? 0 : result.failure().number;
}

// Its error number and cause in words, for a failure's whole account.
using Told = std::pair<int, std::string>;
// An unexpected success becomes {0, ""}, so a refusal that did not happen shows up as an ordinary
// mismatch that prints both values.
template <typename T>
Told TellingOf(const FileResult<T>& result) {
  return result ? Told{0, ""} : Told{result.failure().number, result.failure().words};
}

TEST(ErrorNumberFor, MapsLinuxErrorsByOneTable) {
  const struct {
    int errno_value;
    // Changes what EEXIST means: 75 when something is being removed, 58 otherwise.
    bool removal;
    // Changes what a missing name means: ENOENT and ENOTDIR give 76 with it and 53 without.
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

// The identity of the file `path` names, as CreateMarker records it.
MarkerFile IdentityOf(const char* path) {
  // lstat, so that a symbolic link would give its own inode and not its target's.
  struct stat status {};
  if (::lstat(path, &status) != 0) return {};
  // An inode number is unique only within one filesystem, so the device belongs to the identity
  // too.
  return {true, static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino)};
}

TEST(CreateMarker, CreatesOrTakesOnlyAnEmptySingleLinkedFile) {
  TempDirectory dir;
  MarkerFile marker;
  EXPECT_TRUE(CreateMarker("M.PRO", marker).ok());
  EXPECT_EQ(FileBytes("M.PRO"), "");
  EXPECT_TRUE(marker.made);
  // The inode alone is enough here, as both files are in the same directory.
  EXPECT_EQ(marker.inode, IdentityOf("M.PRO").inode);
  // An earlier run's leftover is taken as it is.
  MarkerFile again;
  EXPECT_TRUE(CreateMarker("M.PRO", again).ok());
  // The same inode shows that the existing file was taken, not deleted and made anew.
  EXPECT_EQ(again.inode, marker.inode);
}

// What RUK did not make is refused and left exactly as it was.
TEST(CreateMarker, RefusesAFileItDidNotMake) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("keep.txt", "precious");
  std::filesystem::create_hard_link("keep.txt", "RUK.PRO");
  // This file is both non-empty and doubly linked; the wording shows that the content is reported
  // first.
  EXPECT_EQ(TellingOf(CreateMarker("RUK.PRO", marker)),
            (Told{errors::kPathFileAccess, "RUK.PRO is not empty, so RUK did not make it"}));
  EXPECT_EQ(FileBytes("keep.txt"), "precious");
  std::filesystem::remove("RUK.PRO");
  WriteFile("EMPTY", "");
  // Empty this time, so only the link count of 2 is left as a reason to refuse.
  std::filesystem::create_hard_link("EMPTY", "RUK.PRO");
  EXPECT_EQ(TellingOf(CreateMarker("RUK.PRO", marker)),
            (Told{errors::kPathFileAccess, "RUK.PRO is another file's name as well"}));
  std::filesystem::remove("RUK.PRO");
  // Linux would allow both spellings side by side, so the clash has to be found by comparing names
  // without regard to case.
  WriteFile("ruk.pro", "");
  EXPECT_EQ(TellingOf(CreateMarker("RUK.PRO", marker)),
            (Told{errors::kPathFileAccess, "ruk.pro already answers to the name RUK.PRO"}));
  EXPECT_FALSE(std::filesystem::exists("RUK.PRO")) << "nothing made beside the user's file";
  EXPECT_FALSE(marker.made);
}

TEST(DeleteMarker, DeletesOnlyTheFileItMade) {
  TempDirectory dir;
  MarkerFile marker;
  ASSERT_TRUE(CreateMarker("RUK.PRO", marker).ok());
  // Another file now holds the name: it stays.
  std::filesystem::rename("RUK.PRO", "mine");
  // The marker lives on as "mine" and keeps its inode, so this new file is certain to have a
  // different one. Had the marker been deleted, its inode number could have been reused.
  WriteFile("RUK.PRO", "");
  EXPECT_EQ(TellingOf(DeleteMarker("RUK.PRO", marker)),
            (Told{errors::kFileNotFound, "RUK.PRO is not the file RUK made"}));
  EXPECT_TRUE(std::filesystem::exists("RUK.PRO"));
  // The user's file in another letter case is never taken for it.
  std::filesystem::rename("RUK.PRO", "ruk.pro");
  EXPECT_EQ(TellingOf(DeleteMarker("RUK.PRO", marker)),
            (Told{errors::kFileNotFound, "RUK.PRO is not there"}));
  EXPECT_TRUE(std::filesystem::exists("ruk.pro"));
  // Its own file, under any letter case, is deleted.
  std::filesystem::remove("ruk.pro");
  // The renamed file still has the recorded identity, which is what lets it be deleted under a
  // name spelled differently.
  std::filesystem::rename("mine", "Ruk.Pro");
  EXPECT_TRUE(DeleteMarker("RUK.PRO", marker).ok());
  EXPECT_FALSE(std::filesystem::exists("Ruk.Pro"));
  EXPECT_EQ(NumberOf(DeleteMarker("RUK.PRO", marker)), errors::kFileNotFound);
  EXPECT_EQ(NumberOf(DeleteMarker("RUK.PRO", MarkerFile{})), errors::kFileNotFound);
}

// A read-only file of that name cannot be opened for writing, also when running as root,
// which the permission bits do not stop.
TEST(CreateMarker, RefusesAReadOnlyFileAndLeavesItAsItWas) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("RO.PRO", "kept");
  ::chmod("RO.PRO", 0444);
  // The file also holds four bytes, so being read-only is reported ahead of not being empty.
  EXPECT_EQ(TellingOf(CreateMarker("RO.PRO", marker)),
            (Told{errors::kPathFileAccess, "RO.PRO is read-only"}));
  EXPECT_EQ(FileBytes("RO.PRO"), "kept");
  // One made read-only by the umask as it is created is still created.
  const mode_t umask_before = ::umask(0222);
  // The umask 0222 strips every write bit from the new file. It applies to the whole process, so
  // it is put back straight afterwards.
  EXPECT_TRUE(CreateMarker("NEW.PRO", marker).ok());
  ::umask(umask_before);
  EXPECT_EQ(FileBytes("NEW.PRO"), "");
}

TEST(CreateMarker, RefusesWhatIsNotARegularFile) {
  TempDirectory dir;
  MarkerFile marker;
  WriteFile("target", "kept");
  std::filesystem::create_symlink("target", "LINK.PRO");
  // The system's text for ELOOP, which an open that refuses to follow links gives even for a
  // single link.
  EXPECT_EQ(TellingOf(CreateMarker("LINK.PRO", marker)),
            (Told{errors::kPathFileAccess, "Too many levels of symbolic links"}));
  EXPECT_EQ(FileBytes("target"), "kept");
  // Creating through a dangling link would make its target, so the absence of "missing" is checked
  // as well.
  std::filesystem::create_symlink("missing", "DANGLING.PRO");
  EXPECT_EQ(NumberOf(CreateMarker("DANGLING.PRO", marker)), errors::kPathFileAccess);
  EXPECT_FALSE(std::filesystem::exists("missing"));
  std::filesystem::create_directory("DIR.PRO");
  EXPECT_EQ(NumberOf(CreateMarker("DIR.PRO", marker)), errors::kPathFileAccess);
  ASSERT_EQ(::mkfifo("FIFO.PRO", 0644), 0);
  EXPECT_EQ(NumberOf(CreateMarker("FIFO.PRO", marker)),
            errors::kDeviceUnavailable);  // no reader: never blocks
  EXPECT_EQ(NumberOf(CreateMarker("NOWHERE/M.PRO", marker)), errors::kPathNotFound);
}

TEST(ReadAll, ReadsOnlyARegularFileUpToTheLimit) {
  TempDirectory dir;
  EXPECT_EQ(TellingOf(ReadAll("NONE.CFG", 100)),
            (Told{errors::kFileNotFound, "No such file or directory"}));
  EXPECT_EQ(ReadAll("NONE.CFG", 100).failure().errno_value, ENOENT) << "the errno travels too";
  WriteFile("A.CFG", std::string(100, 'a'));
  const FileResult<std::string> whole = ReadAll("A.CFG", 100);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, std::string(100, 'a'));
  // The limit is inclusive: 100 bytes pass with a limit of 100, and with 99 the read fails instead
  // of returning a shortened text.
  EXPECT_EQ(TellingOf(ReadAll("A.CFG", 99)),
            (Told{errors::kPathFileAccess, "A.CFG is larger than 99 bytes"}));
  std::filesystem::create_symlink("A.CFG", "LINK.CFG");
  EXPECT_TRUE(ReadAll("LINK.CFG", 100).ok());  // reading through a link harms nothing
  ASSERT_EQ(::mkfifo("FIFO.CFG", 0644), 0);
  EXPECT_EQ(
      TellingOf(ReadAll("FIFO.CFG", 100)),
      (Told{errors::kPathFileAccess, "FIFO.CFG is not a regular file"}));  // and does not block
  // The link is followed, so it is the kind of its target that counts: a device that would supply
  // bytes without end.
  std::filesystem::create_symlink("/dev/zero", "ZERO.CFG");
  EXPECT_EQ(NumberOf(ReadAll("ZERO.CFG", 100)), errors::kPathFileAccess);
  EXPECT_EQ(TellingOf(ReadAll("A.CFG/X", 100)), (Told{errors::kPathNotFound, "Not a directory"}));
}

TEST(Replace, WritesTheNewContentAndLeavesNoTemporaryFile) {
  TempDirectory dir;
  EXPECT_TRUE(Replace("S.CFG", "first").ok());
  EXPECT_TRUE(Replace("S.CFG", "second").ok());
  EXPECT_EQ(FileBytes("S.CFG"), "second");
  int entries = 0;
  // The iterator also lists names starting with a dot, so a hidden temporary file would raise the
  // count to 2.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Replace, ReplacesALinkInsteadOfWritingThroughIt) {
  TempDirectory dir;
  WriteFile("target", "kept");
  std::filesystem::create_symlink("target", "S.CFG");
  EXPECT_TRUE(Replace("S.CFG", "new").ok());
  EXPECT_EQ(FileBytes("target"), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink("S.CFG"));
  EXPECT_EQ(FileBytes("S.CFG"), "new");
}

TEST(Replace, RefusesAReadOnlyFileADirectoryAndAMissingDirectory) {
  TempDirectory dir;
  WriteFile("RO.CFG", "kept");
  ::chmod("RO.CFG", 0444);
  // Renaming over a file needs write permission on the directory only, so the file's own read-only
  // mode has to be checked separately.
  EXPECT_EQ(NumberOf(Replace("RO.CFG", "new")), errors::kPathFileAccess);
  EXPECT_EQ(FileBytes("RO.CFG"), "kept");
  std::filesystem::create_directory("D.CFG");
  EXPECT_EQ(NumberOf(Replace("D.CFG", "new")), errors::kPathFileAccess);
  EXPECT_EQ(NumberOf(Replace("NOWHERE/S.CFG", "new")), errors::kPathNotFound);
}

// As root, a file saved over keeps its owner and group, so that its owner can still read it.
TEST(Replace, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  TempDirectory dir;
  WriteFile("S.CFG", "old");
  ASSERT_EQ(::chown("S.CFG", 65534, 65534), 0);
  ASSERT_EQ(::chmod("S.CFG", 0640), 0);
  EXPECT_TRUE(Replace("S.CFG", "new").ok());
  struct stat status {};
  ASSERT_EQ(::stat("S.CFG", &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(FileBytes("S.CFG"), "new");
  // A file that did not exist is the saver's own.
  EXPECT_TRUE(Replace("NEW.CFG", "new").ok());
  // Refills status, which still holds the 65534 of the other file.
  ASSERT_EQ(::stat("NEW.CFG", &status), 0);
  EXPECT_EQ(status.st_uid, 0u);
}

TEST(Replace, WorksInAnotherDirectory) {
  TempDirectory dir;
  std::filesystem::create_directory("sub");
  EXPECT_TRUE(Replace("sub/S.CFG", "in sub").ok());
  EXPECT_EQ(FileBytes("sub/S.CFG"), "in sub");
  // Counts in "sub", beside the target, where a leftover would make it 2.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("sub")) ++entries;
  EXPECT_EQ(entries, 1);
}

// The names are relative to the current directory, so depth is no limit.
TEST(FileOps, WorkInACurrentDirectoryDeeperThanPathMax) {
  TempDirectory dir;
  const testing::DeepChain chain(dir.Path().string());
  chain.Enter();
  MarkerFile marker;
  EXPECT_TRUE(CreateMarker("RUK.PRO", marker).ok());
  EXPECT_TRUE(Replace("RUK.CFG", "first").ok());
  // The second save covers replacing an existing file at this depth, the first only creating one.
  EXPECT_TRUE(Replace("RUK.CFG", "second").ok());
  const FileResult<std::string> bytes = ReadAll("RUK.CFG", 100);
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(*bytes, "second");
  EXPECT_TRUE(chain.Exists("RUK.PRO"));
}

}  // namespace
}  // namespace ruk::host::fileops

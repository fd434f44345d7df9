/*
 * Checks the lock a process keeps on its working directory, using real directories and real flock
 * calls. Each test starts in root_/a with root_/b as the place to move to, and plays the rival by
 * opening the same directory a second time. The lock functions take no handle, so what they hold
 * lasts from call to call and even from test to test until the fixture gives it up. A move in
 * steps runs LockForMove, then CreateMarkerInMove, then either AbandonMove or EnterMove.
 */
#include "host/lock/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/deep_chain.h"

namespace ruk::testing {
namespace {

namespace fs = std::filesystem;
using host::lock::Outcome;

// Another instance, as far as flock can tell: its own open description of the directory.
class OtherInstance {
 public:
  // The directory has to exist: after a failed open, TryLock answers false just as it does for a
  // held lock.
  explicit OtherInstance(const fs::path& directory)
      : descriptor_(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  // Closing the only descriptor of an open description drops its flock. A temporary OtherInstance
  // therefore gives its lock back at the end of the statement, while a named one keeps it to the
  // end of its scope.
  ~OtherInstance() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  // A copy would close the same descriptor twice.
  OtherInstance(const OtherInstance&) = delete;
  OtherInstance& operator=(const OtherInstance&) = delete;
  // flock conflicts between open descriptions even inside one process, which is what lets a single
  // test play both sides. LOCK_NB makes a conflict return at once instead of blocking the test.
  bool TryLock() { return flock(descriptor_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int descriptor_;
};

class DirectoryLockTest : public ::testing::Test {
 protected:
  DirectoryLockTest() : start_(fs::current_path()) {
    // The process id keeps test programs running side by side apart; tests in one process reuse
    // the name, so each must remove the tree. The temp directory must be reached without links,
    // since current_path reports the resolved path and the tests compare it with root_.
    root_ = fs::temp_directory_path() / ("ruk-lock-" + std::to_string(getpid()));
    fs::create_directories(root_ / "a");
    fs::create_directories(root_ / "b");
    fs::current_path(root_ / "a");
  }
  ~DirectoryLockTest() override {
    fs::current_path(start_);
    // Leave no lock behind for the next test: lock a directory that is then removed.
    host::lock::ChangeDirectory(root_.string());
    // A successful ChangeDirectory leaves the process in root_. It has to step out before the
    // removal, or the next fixture's current_path() would fail in a deleted directory.
    fs::current_path(start_);
    fs::remove_all(root_);
  }

  fs::path start_;
  fs::path root_;
};

TEST_F(DirectoryLockTest, LockIsExclusiveToTheHolder) {
  ASSERT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked);
  OtherInstance other(root_ / "a");
  EXPECT_FALSE(other.TryLock());
  // A fresh open description would conflict with the process's own first lock, so the repeated
  // call has to cope with a lock already held.
  EXPECT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked) << "locking again is no refusal";
}

TEST_F(DirectoryLockTest, DirectoryHeldByAnotherIsRefused) {
  OtherInstance other(root_ / "a");
  ASSERT_TRUE(other.TryLock());
  EXPECT_EQ(host::lock::LockCurrentDirectory(), Outcome::kHeldElsewhere);
  EXPECT_STREQ(host::lock::Describe(Outcome::kHeldElsewhere),
               "another RUK is already working in this directory");
}

TEST_F(DirectoryLockTest, ChangeDirectoryMovesTheLock) {
  ASSERT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked);
  EXPECT_EQ(host::lock::ChangeDirectory((root_ / "b").string()), Outcome::kLocked);
  EXPECT_EQ(fs::current_path(), root_ / "b");
  OtherInstance old_directory(root_ / "a");
  EXPECT_TRUE(old_directory.TryLock()) << "the old directory is given up";
  OtherInstance new_directory(root_ / "b");
  EXPECT_FALSE(new_directory.TryLock());
}

// Two different refusals are tried in a row, a rival's lock on b and a directory that does not
// exist; neither may move the process or cost it the lock on a.
TEST_F(DirectoryLockTest, ChangeDirectoryStaysWhenRefused) {
  ASSERT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked);
  OtherInstance other(root_ / "b");
  ASSERT_TRUE(other.TryLock());
  EXPECT_EQ(host::lock::ChangeDirectory((root_ / "b").string()), Outcome::kHeldElsewhere);
  EXPECT_EQ(host::lock::ChangeDirectory((root_ / "missing").string()), Outcome::kFailed);
  EXPECT_EQ(fs::current_path(), root_ / "a");
  OtherInstance still_held(root_ / "a");
  EXPECT_FALSE(still_held.TryLock()) << "the old lock is kept";
}

TEST_F(DirectoryLockTest, ChangeToTheHeldDirectoryKeepsItsLock) {
  ASSERT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked);
  // This changes only the working directory; the lock stays on a. Going back must then succeed
  // although a is already locked by this very process.
  fs::current_path(root_);
  EXPECT_EQ(host::lock::ChangeDirectory((root_ / "a").string()), Outcome::kLocked);
  EXPECT_EQ(fs::current_path(), root_ / "a");
  OtherInstance other(root_ / "a");
  EXPECT_FALSE(other.TryLock());
}

// The move after key 4: the new directory is locked and its marker made before anything is
// given up; abandoned, it is left as it was; entered, the lock moves with the process.
TEST_F(DirectoryLockTest, AMoveInStepsGivesUpNothingUntilItEnters) {
  namespace lock = host::lock;
  const fs::path a = root_ / "a";
  const fs::path b = root_ / "b";
  ASSERT_EQ(lock::LockCurrentDirectory(), Outcome::kLocked);
  EXPECT_EQ(lock::LockForMove(a.string()), Outcome::kAlreadyHere);
  EXPECT_EQ(lock::LockForMove((root_ / "none").string()), Outcome::kFailed);

  ASSERT_EQ(lock::LockForMove(b.string()), Outcome::kLocked);
  EXPECT_FALSE(OtherInstance(b).TryLock()) << "locked before it is entered";
  host::fileops::MarkerFile marker;
  ASSERT_TRUE(lock::CreateMarkerInMove("RUK.PRO", marker).ok());
  EXPECT_TRUE(fs::exists(b / "RUK.PRO"));
  EXPECT_EQ(fs::current_path(), a);
  lock::AbandonMove();
  EXPECT_FALSE(fs::exists(b / "RUK.PRO")) << "the marker made there is deleted";
  // The temporary frees b again at the end of this statement; a named instance would turn the next
  // LockForMove into kHeldElsewhere.
  EXPECT_TRUE(OtherInstance(b).TryLock());
  EXPECT_FALSE(OtherInstance(a).TryLock()) << "the old lock is still held";

  ASSERT_EQ(lock::LockForMove(b.string()), Outcome::kLocked);
  ASSERT_TRUE(lock::CreateMarkerInMove("RUK.PRO", marker).ok());
  ASSERT_TRUE(lock::EnterMove());
  EXPECT_EQ(fs::current_path(), b);
  EXPECT_TRUE(fs::exists(b / "RUK.PRO")) << "an entered move keeps its marker";
  EXPECT_TRUE(OtherInstance(a).TryLock()) << "the old directory is free";
  EXPECT_FALSE(OtherInstance(b).TryLock());

  // Named so that it holds a through the next calls: the directory just given up now belongs to a
  // rival.
  OtherInstance other(a);
  ASSERT_TRUE(other.TryLock());
  EXPECT_EQ(lock::LockForMove(a.string()), Outcome::kHeldElsewhere);
  EXPECT_FALSE(lock::EnterMove()) << "nothing is pending after a refusal";
  EXPECT_EQ(fs::current_path(), b);
}

// A directory deeper than a host path can be written: the move opens it name by name.
TEST_F(DirectoryLockTest, AMoveReachesADirectoryDeeperThanAPath) {
  namespace lock = host::lock;
  const DeepChain chain((root_ / "b").string());
  // Guards the premise: PATH_MAX is 4096 on Linux, and a single open of a longer path fails with
  // ENAMETOOLONG.
  ASSERT_GT(chain.Path().size(), std::size_t{PATH_MAX});
  // The file marks the bottom, so that a relative stat can later recognise it.
  chain.File("BOTTOM");
  // Another instance's own open description of the bottom, reached name by name.
  auto other_at_bottom = [&chain, this] {
    int fd = open((root_ / "b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each directory is opened relative to its parent before the parent is closed, so no long path
    // is ever passed. If one step fails, fd is -1, the remaining steps fail too, and the probe
    // answers false.
    for (const auto& name : chain.Names()) {
      const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    // Also drops the lock just won, so a successful probe leaves the bottom free for the next
    // LockForMove.
    if (fd >= 0) close(fd);
    return locked;
  };
  ASSERT_EQ(lock::LockCurrentDirectory(), Outcome::kLocked);

  ASSERT_EQ(lock::LockForMove(chain.Path()), Outcome::kLocked);
  EXPECT_FALSE(other_at_bottom()) << "locked before it is entered";
  host::fileops::MarkerFile marker;
  ASSERT_TRUE(lock::CreateMarkerInMove("RUK.PRO", marker).ok());
  EXPECT_TRUE(chain.Exists("RUK.PRO"));
  lock::AbandonMove();
  EXPECT_FALSE(chain.Exists("RUK.PRO")) << "the marker made there is deleted";
  EXPECT_TRUE(other_at_bottom());

  ASSERT_EQ(lock::LockForMove(chain.Path()), Outcome::kLocked);
  ASSERT_TRUE(lock::CreateMarkerInMove("RUK.PRO", marker).ok());
  ASSERT_TRUE(lock::EnterMove());
  struct stat st {};
  EXPECT_EQ(stat("BOTTOM", &st), 0) << "the bottom is the current directory";
  EXPECT_TRUE(chain.Exists("RUK.PRO"));
  EXPECT_FALSE(other_at_bottom());
  EXPECT_TRUE(OtherInstance(root_ / "a").TryLock()) << "the old directory is free";
  EXPECT_EQ(lock::LockForMove(chain.Path()), Outcome::kAlreadyHere);
  // The chain is a local and is destroyed before the fixture's destructor runs, so the process
  // leaves it here.
  fs::current_path(start_);
}

// The shell reports a path without links; one found on the way is refused, not followed.
TEST_F(DirectoryLockTest, AMoveRefusesALinkOnTheWay) {
  namespace lock = host::lock;
  fs::create_directories(root_ / "b" / "c");
  fs::create_directory_symlink(root_ / "b", root_ / "link");
  ASSERT_EQ(lock::LockCurrentDirectory(), Outcome::kLocked);
  EXPECT_EQ(lock::LockForMove((root_ / "link").string()), Outcome::kFailed);
  // Here the link is in the middle of the path, not at its end. b/c exists, so a missing name
  // cannot be the reason for the refusal.
  EXPECT_EQ(lock::LockForMove((root_ / "link" / "c").string()), Outcome::kFailed);
  EXPECT_EQ(lock::ChangeDirectory((root_ / "link").string()), Outcome::kFailed);
  EXPECT_EQ(fs::current_path(), root_ / "a");
  EXPECT_TRUE(OtherInstance(root_ / "b").TryLock()) << "nothing is locked through the link";
}

// A descriptor that survives exec shares its open description with the child, and a flock lasts
// until every such copy is closed. A child could thus keep the directory locked after its parent
// is gone.
TEST_F(DirectoryLockTest, LockIsNotInheritedByChildPrograms) {
  ASSERT_EQ(host::lock::LockCurrentDirectory(), Outcome::kLocked);
  bool inherited = false;
  int found = 0;
  // Starts after the three standard streams; numbers that are not open fail F_GETFD and are
  // skipped.
  for (int descriptor = 3; descriptor < 1024; ++descriptor) {
    const int flags = fcntl(descriptor, F_GETFD);
    if (flags < 0) continue;
    char link[64];
    char target[4096] = {};
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    // readlink writes no terminator; reading one byte less than the zeroed buffer holds leaves one
    // in place.
    if (readlink(link, target, sizeof target - 1) > 0 && fs::path(target) == root_ / "a") {
      ++found;
      inherited = inherited || (flags & FD_CLOEXEC) == 0;
    }
  }
  // Without this count the test would pass when no descriptor was found, since inherited starts
  // out false.
  EXPECT_EQ(found, 1) << "one descriptor holds the lock";
  EXPECT_FALSE(inherited);
}

}  // namespace
}  // namespace ruk::testing

// Faults injected into the settings save and the marker file: the process killed at every
// step of a save and at random moments, a full filesystem, a read-only directory, files
// replaced by symbolic links half-way. The settings file is always the old one or the new
// one, nothing outside the directory changes, and every failure reaches the user in words.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "config/settings_file.h"
#include "config/settings_reader.h"
#include "dirsvc/deletion.h"
#include "host/fileops/replace_steps.h"
#include "tests/faults/fault_fixture.h"

namespace ruk::testing {
namespace {

using ReplaceStep = base::ReplacementStep;

const config::Settings kOld = config::SettingsFromTexts({"No", "", "No", "", "", "", "No"});
const config::Settings kNew =
    config::SettingsFromTexts({"Yes", "COMMENT.TXT", "Yes", "Yes", "No", "No", "Yes"});
const std::string kOldLine = config::SettingsLine(kOld);
const std::string kNewLine = config::SettingsLine(kNew);

const ReplaceStep kSteps[] = {ReplaceStep::kCreated, ReplaceStep::kWritten, ReplaceStep::kSynced,
                              ReplaceStep::kClosed, ReplaceStep::kRenamed};

class SettingsFaults : public FaultTest {
 protected:
  ~SettingsFaults() override { host::fileops::SetReplaceStepHook({}); }
};

// Killed at each step, with and without an old file: before the rename the old file (or
// none) is there untouched, from the rename on the new one; a later save still works.
TEST_F(SettingsFaults, KilledAtEveryStepOfASaveLeavesTheOldOrTheNewFile) {
  for (const bool had_old : {true, false}) {
    for (const ReplaceStep step : kSteps) {
      SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)) + (had_old ? " old" : ""));
      for (const auto& entry : fs::directory_iterator(work_)) fs::remove(entry);
      if (had_old) WriteFile(config::kSettingsFile, kOldLine);
      const int status = InChild([step] {
        host::fileops::SetReplaceStepHook([step](ReplaceStep reached) {
          if (reached == step) ::raise(SIGKILL);
        });
        config::SaveSettings(kNew);
      });
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the step was reached";
      const std::string expected =
          step == ReplaceStep::kRenamed ? kNewLine : (had_old ? kOldLine : "<missing>");
      EXPECT_EQ(FileBytes(config::kSettingsFile), expected);
      EXPECT_TRUE(config::StoreSettings(kNew)) << "a save after the crash";
      EXPECT_EQ(FileBytes(config::kSettingsFile), kNewLine);
    }
  }
  EXPECT_TRUE(errors_.failures.empty());
  ExpectCanaryUnchanged();
}

// A process saving two settings in turn, killed at random moments many times.
TEST_F(SettingsFaults, KilledAtRandomMomentsLeavesOneWholeFile) {
  WriteFile(config::kSettingsFile, kOldLine);
  std::mt19937 random(1313);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int kills = 0;
  for (int round = 0; round < 150; ++round) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) {
        config::SaveSettings(kNew);
        config::SaveSettings(kOld);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    kills += WIFSIGNALED(status) ? 1 : 0;
    const std::string bytes = FileBytes(config::kSettingsFile);
    ASSERT_TRUE(bytes == kOldLine || bytes == kNewLine) << "round " << round << ": " << bytes;
  }
  EXPECT_EQ(kills, 150);
  config::Settings loaded;
  host::fileops::MarkerFile marker;
  config::LoadSettings(loaded, marker);
  EXPECT_TRUE(loaded == kOld || loaded == kNew);
  EXPECT_TRUE(errors_.failures.empty());
  ExpectCanaryUnchanged();
}

// A tmpfs with no block left, or no inode left: the save fails naming the cause, the old
// file stays whole, no temporary file is left; the marker is empty or not made and told.
TEST_F(SettingsFaults, AFullFilesystemKeepsTheOldFileAndSaysSo) {
  struct Case {
    const char* name;
    const char* options;
    bool fill_inodes;
  };
  const Case cases[] = {{"no block left", "size=64k,nr_inodes=64", false},
                        {"no inode left", "size=256k,nr_inodes=8", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path disk = scratch_.Path() / (std::string("disk-") + (c.fill_inodes ? "i" : "b"));
    if (!MountTmpfs(disk, c.options)) GTEST_SKIP() << "mounting a tmpfs is refused here";
    fs::current_path(disk);
    WriteFile(config::kSettingsFile, kOldLine);
    if (c.fill_inodes) {
      for (int i = 0; i < 64; ++i) {
        const std::string name = "filler" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) break;
        ::close(fd);
      }
    } else {
      const int fd = ::open("filler", O_WRONLY | O_CREAT | O_EXCL, 0644);
      const std::string block(4096, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::close(fd);
    }
    const std::vector<std::string> before = Strays({});
    errors_.failures.clear();
    EXPECT_FALSE(config::StoreSettings(kNew));
    ASSERT_EQ(errors_.Numbers(), std::vector<int>{errors::kDiskFull});
    EXPECT_EQ(errors_.failures[0].place, "saving the settings to RUK.CFG: No space left on device");
    EXPECT_EQ(FileBytes(config::kSettingsFile), kOldLine);
    EXPECT_EQ(Strays({}), before) << "no temporary file is left";

    errors_.failures.clear();
    config::Settings loaded;
    host::fileops::MarkerFile marker;
    config::LoadSettings(loaded, marker);
    if (c.fill_inodes) {
      ASSERT_EQ(errors_.Numbers(), std::vector<int>{errors::kDiskFull});
      EXPECT_EQ(errors_.failures[0].place,
                "creating the marker file RUK.PRO: No space left on device");
      EXPECT_FALSE(fs::exists(config::kMarkerFile));
    } else {
      EXPECT_TRUE(errors_.failures.empty());
      EXPECT_EQ(FileBytes(config::kMarkerFile), "");
    }
    EXPECT_EQ(loaded, kOld);
    fs::current_path(work_);
  }
  ExpectCanaryUnchanged();
}

// A directory that cannot be written: a read-only view of it, or a user without the right.
TEST_F(SettingsFaults, AReadOnlyDirectoryKeepsTheOldFileAndSaysSo) {
  WriteFile(config::kSettingsFile, kOldLine);
  const fs::path view = scratch_.Path() / "view";
  if (!MountReadOnlyView(work_, view)) GTEST_SKIP() << "a read-only bind mount is refused here";
  fs::current_path(view);
  EXPECT_FALSE(config::StoreSettings(kNew));
  config::Settings loaded;
  host::fileops::MarkerFile marker;
  config::LoadSettings(loaded, marker);
  ASSERT_EQ(errors_.Numbers(),
            (std::vector<int>{errors::kPermissionDenied, errors::kPermissionDenied}));
  EXPECT_EQ(errors_.failures[0].place, "saving the settings to RUK.CFG: Read-only file system");
  EXPECT_EQ(errors_.failures[1].place, "creating the marker file RUK.PRO: Read-only file system");
  EXPECT_EQ(loaded, kOld) << "the settings are still read";
  fs::current_path(work_);
  EXPECT_EQ(FileBytes(config::kSettingsFile), kOldLine);
  EXPECT_EQ(Strays({config::kSettingsFile}), std::vector<std::string>{});
  ExpectCanaryUnchanged();
}

TEST_F(SettingsFaults, AnUnprivilegedUserKeepsTheOldFileAndIsTold) {
  WriteFile(config::kSettingsFile, kOldLine);
  ::chmod(config::kSettingsFile, 0644);
  ::chmod(".", 0755);
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  // The child reports the two failures' numbers through its exit status.
  const int status = InChild([this] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(100);
    }
    config::StoreSettings(kNew);
    config::Settings loaded;
    host::fileops::MarkerFile marker;
    config::LoadSettings(loaded, marker);
    if (errors_.failures.size() != 2 || !(loaded == kOld)) ::_exit(101);
    if (errors_.failures[0].place != "saving the settings to RUK.CFG: Permission denied" ||
        errors_.failures[1].place != "creating the marker file RUK.PRO: Permission denied") {
      ::_exit(102);
    }
    ::_exit(errors_.failures[0].number == errors::kPathFileAccess &&
                    errors_.failures[1].number == errors::kPathFileAccess
                ? 0
                : 103);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FileBytes(config::kSettingsFile), kOldLine);
  EXPECT_EQ(Strays({config::kSettingsFile}), std::vector<std::string>{});
  ExpectCanaryUnchanged();
}

// The settings file swapped for a link to a file outside between two steps: the link is
// replaced by the new file, never written through.
TEST_F(SettingsFaults, ALinkPlantedBetweenTwoStepsIsReplacedNotFollowed) {
  const fs::path outside = canary_ / "inner" / "RUK.CFG";
  for (const ReplaceStep step : kSteps) {
    if (step == ReplaceStep::kRenamed) continue;
    SCOPED_TRACE("step " + std::to_string(static_cast<int>(step)));
    WriteFile(config::kSettingsFile, kOldLine);
    host::fileops::SetReplaceStepHook([&](ReplaceStep reached) {
      if (reached != step) return;
      fs::remove(config::kSettingsFile);
      fs::create_symlink(outside, config::kSettingsFile);
    });
    EXPECT_TRUE(config::StoreSettings(kNew));
    host::fileops::SetReplaceStepHook({});
    EXPECT_FALSE(fs::is_symlink(config::kSettingsFile));
    EXPECT_EQ(FileBytes(config::kSettingsFile), kNewLine);
    ExpectCanaryUnchanged();
  }
  // The temporary file itself swapped for a link: what was written still went to the file
  // opened before, not through the link.
  WriteFile(config::kSettingsFile, kOldLine);
  host::fileops::SetReplaceStepHook([&](ReplaceStep reached) {
    if (reached != ReplaceStep::kWritten) return;
    for (const auto& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".RUK.CFG.", 0) != 0) continue;
      fs::remove(entry.path());
      fs::create_symlink(outside, entry.path());
    }
  });
  config::StoreSettings(kNew);
  host::fileops::SetReplaceStepHook({});
  ExpectCanaryUnchanged();
  EXPECT_TRUE(errors_.failures.empty());
}

// The marker swapped for a link to a file outside after it was made: its deletion removes
// the link only, and a new start refuses the link and says why.
TEST_F(SettingsFaults, AMarkerSwappedForALinkIsNeverFollowed) {
  WriteFile(config::kSettingsFile, kOldLine);
  config::Settings loaded;
  host::fileops::MarkerFile marker;
  config::LoadSettings(loaded, marker);
  ASSERT_EQ(FileBytes(config::kMarkerFile), "");
  const fs::path outside = canary_ / "precious.txt";
  fs::remove(config::kMarkerFile);
  fs::create_symlink(outside, config::kMarkerFile);
  marker = {};
  config::LoadSettings(loaded, marker);
  ASSERT_EQ(errors_.Numbers(), std::vector<int>{errors::kPathFileAccess});
  EXPECT_EQ(errors_.failures[0].place,
            "creating the marker file RUK.PRO: Too many levels of symbolic links");
  ExpectCanaryUnchanged();
  dirsvc::DeleteFiles(config::kMarkerFile);
  EXPECT_FALSE(fs::exists(fs::symlink_status(config::kMarkerFile)));
  ExpectCanaryUnchanged();
}

}  // namespace
}  // namespace ruk::testing

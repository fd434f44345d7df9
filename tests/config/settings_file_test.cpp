/*
 * Checks saving and loading of the settings file, and the marker file made by loading, on a real
 * file system. Each test works in a temporary directory with an ErrorRecorder, which collects
 * raised errors so that the code under test goes on and the test can compare their numbers. The
 * failure tests look at two things: which error was raised, and that the old file, the settings or
 * a user's own file stayed as they were. Killing a save and filling a disk are done in a forked
 * child, so that the test process itself survives and keeps its mounts.
 */
#include "config/settings_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "config/settings_reader.h"
#include "errors/traps.h"
#include "host/fileops/replace_steps.h"
#include "tests/config/child_process.h"
#include "tests/support/fake_host.h"
#include "tests/support/temp_dir.h"

namespace ruk::config {
namespace {

// The loader, where a test does not look at which file the marker is.
void LoadSettings(Settings& settings) {
  // The qualified call goes to the loader with two parameters, so this wrapper does not call
  // itself.
  host::fileops::MarkerFile marker;
  config::LoadSettings(settings, marker);
}

using testing::ChildResult;
using testing::FileBytes;
using testing::RunInChild;
using testing::TempDirectory;
using testing::WriteFile;

// The two differ in their bytes, so the file's content alone tells which save it came from.
const Settings kOld = SettingsFromTexts({"No", "", "No", "", "", "", "Yes"});
const Settings kNew = SettingsFromTexts({"Yes", "C:\\NOTES.TXT", "Yes", "No", "Yes", "", "No"});

// Names of the directory's entries other than RUK.CFG, RUK.PRO and `keep`.
std::string Leftovers(const std::filesystem::path& directory, const std::string& keep = "") {
  // Each name is followed by a blank, and an empty result means that a save left no temporary file
  // behind.
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name != kSettingsFile && name != kMarkerFile && name != keep) names += name + " ";
  }
  return names;
}

TEST(SettingsFile, SavedSettingsLoadBackTheSame) {
  TempDirectory dir;
  testing::ErrorRecorder errors;
  const Settings cases[] = {kOld, kNew, Settings{}};
  for (const Settings& saved : cases) {
    SaveSettings(saved);
    // No saved case holds an "x", so a field the loader failed to set would show in the
    // comparison.
    Settings loaded = SettingsFromTexts({"x", "x", "x", "x", "x", "x", "x"});
    LoadSettings(loaded);
    EXPECT_EQ(loaded, saved);
  }
  // The file now holds the last case, Settings{}, whose seven texts are empty.
  EXPECT_EQ(FileBytes(kSettingsFile), "\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_TRUE(errors.failures.empty());
  EXPECT_EQ(Leftovers(dir.Path()), "");
}

TEST(SettingsFile, SavesTheSpecimenLineIn29Bytes) {
  TempDirectory dir;
  testing::ErrorRecorder errors;
  SaveSettings(kOld);
  EXPECT_EQ(FileBytes(kSettingsFile), "\"No\",\"\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n");
  // 14 quotes, 6 commas, 7 letters in No, No and Yes, and CR LF make 29.
  EXPECT_EQ(std::filesystem::file_size(kSettingsFile), 29u);
}

TEST(SettingsFile, LoadArmsTheMissingSettingsTrapAndCreatesAnEmptyMarker) {
  errors::ErrorState error_state;
  TempDirectory dir;
  testing::ErrorRecorder errors;
  // Another trap is armed first, so that the change made by the loader can be seen.
  errors::Arm(errors::Trap::kErrorTrap);
  // Mixes quoted and bare fields: blanks around a bare field are dropped, the comma inside quotes
  // is kept, and the eighth field is ignored.
  WriteFile(kSettingsFile, "Yes , No,\"a,b\",\"\",x,y,z,more\r\n");
  Settings loaded;
  host::fileops::MarkerFile marker;
  config::LoadSettings(loaded, marker);
  EXPECT_EQ(errors::ArmedTrap(), errors::Trap::kMissingSettingsTrap);
  EXPECT_EQ(loaded, (SettingsFromTexts({"Yes", "No", "a,b", "", "x", "y", "z"})));
  EXPECT_EQ(FileBytes(kMarkerFile), "");
  EXPECT_TRUE(errors.failures.empty());
  struct stat made {};
  ASSERT_EQ(::stat(kMarkerFile, &made), 0);
  EXPECT_TRUE(marker.made);
  // The marker is known by its inode as well as its name, so the record must match the file now on
  // disk.
  EXPECT_EQ(marker.inode, static_cast<std::uint64_t>(made.st_ino));
}

// A file of the marker's name that RUK did not make (it holds something, it is another
// file's second name, it is the user's own in another letter case) is refused and kept.
TEST(SettingsFile, AMarkerRukDidNotMakeIsRefusedAndKept) {
  // Each case breaks one condition only. The linked file, for example, is empty, so its content
  // alone would not give it away.
  const struct {
    const char* what;
    std::function<void()> prepare;
    const char* kept;  // the file that must stay as it was
    const char* cause;
  } cases[] = {
      {"content", [] { WriteFile(kMarkerFile, "left over"); }, kMarkerFile,
       "RUK.PRO is not empty, so RUK did not make it"},
      {"second link",
       [] {
         WriteFile("keep.txt", "");
         std::filesystem::create_hard_link("keep.txt", kMarkerFile);
       },
       "keep.txt", "RUK.PRO is another file's name as well"},
      {"letter case", [] { WriteFile("ruk.pro", ""); }, "ruk.pro",
       "ruk.pro already answers to the name RUK.PRO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    testing::ErrorRecorder errors;
    c.prepare();
    const std::string before = FileBytes(c.kept);
    // A good settings file leaves the marker as the only cause of failure, so exactly one error is
    // expected.
    WriteFile(kSettingsFile, SettingsLine(kNew));
    Settings loaded;
    host::fileops::MarkerFile marker;
    config::LoadSettings(loaded, marker);
    ASSERT_EQ(errors.failures.size(), 1u);
    EXPECT_EQ(errors.failures[0].number, errors::kPathFileAccess);
    EXPECT_NE(errors.failures[0].place.find(c.cause), std::string::npos)
        << errors.failures[0].place;
    EXPECT_FALSE(marker.made);
    EXPECT_EQ(FileBytes(c.kept), before);
    EXPECT_TRUE(std::filesystem::exists(c.kept));
    EXPECT_EQ(loaded, kNew) << "reading goes on after the refusal";
    // Loading armed a trap, and no ErrorState in this test takes it away; the next case should
    // start with none.
    errors::Arm(errors::Trap::kNone);
  }
}

TEST(SettingsFile, LoadFailuresRaiseAndLeaveTheSettings) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int error;
  };
  // The oversized file holds seven good fields in its first 13 bytes and is 65549 bytes long, so
  // only its size can be the reason for refusing it.
  const Case cases[] = {
      {"missing file", [] {}, errors::kFileNotFound},
      {"empty file", [] { WriteFile(kSettingsFile, ""); }, errors::kInputPastEnd},
      {"six fields", [] { WriteFile(kSettingsFile, "1,2,3,4,5,6\r\n"); }, errors::kInputPastEnd},
      {"a directory", [] { std::filesystem::create_directory(kSettingsFile); },
       errors::kPathFileAccess},
      {"larger than 64 KiB",
       [] { WriteFile(kSettingsFile, "1,2,3,4,5,6,7" + std::string(65536, ' ')); },
       errors::kPathFileAccess},
  };
  for (const auto& c : cases) {
    // A new state for each case, declared before the recorder that installs into it.
    errors::ErrorState error_state;
    TempDirectory dir;
    testing::ErrorRecorder errors;  // lets the loader go on, so each failure is seen once
    c.prepare();
    // Starts from filled settings: a loader that stored fields before it found the seventh missing
    // would be caught.
    Settings loaded = kNew;
    LoadSettings(loaded);
    EXPECT_EQ(errors.Numbers(), std::vector<int>{c.error}) << c.what;
    EXPECT_EQ(loaded, kNew) << c.what;
  }
}

TEST(SettingsFile, AFileOfExactly64KiBIsRead) {
  errors::ErrorState error_state;
  TempDirectory dir;
  testing::ErrorRecorder errors;
  const std::string line = SettingsLine(kNew);
  // Blanks after the CR LF bring the file to 65536 bytes. The limit includes that size, and the
  // blanks lie past the seventh field, so they change nothing.
  WriteFile(kSettingsFile, line + std::string(65536 - line.size(), ' '));
  Settings loaded;
  LoadSettings(loaded);
  EXPECT_TRUE(errors.failures.empty());
  EXPECT_EQ(loaded, kNew);
}

TEST(SettingsFile, PlantedLinksLeaveTheirTargetsUntouched) {
  errors::ErrorState error_state;
  TempDirectory dir;
  testing::ErrorRecorder errors;
  WriteFile("victim", "precious");
  std::filesystem::create_symlink("victim", kSettingsFile);
  // The save must put a new file in the link's place. Writing through the link would overwrite the
  // victim.
  SaveSettings(kNew);
  EXPECT_EQ(FileBytes("victim"), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(kSettingsFile));
  EXPECT_EQ(FileBytes(kSettingsFile), SettingsLine(kNew));

  // The marker's turn: here the link is refused and not replaced, and the settings are still read.
  std::filesystem::create_symlink("victim", kMarkerFile);
  Settings loaded;
  LoadSettings(loaded);  // the refused marker is reported, then reading goes on
  ASSERT_EQ(errors.failures.size(), 1u);
  EXPECT_EQ(errors.failures[0].number, errors::kPathFileAccess);
  EXPECT_NE(errors.failures[0].place.find("RUK.PRO"), std::string::npos);
  EXPECT_EQ(FileBytes("victim"), "precious");
  EXPECT_EQ(loaded, kNew);
}

TEST(SettingsFile, AFailedSaveRaisesAndKeepsTheOldFile) {
  TempDirectory dir;
  testing::ErrorRecorder errors;
  SaveSettings(kOld);
  ::chmod(kSettingsFile, 0444);  // read-only, as DOS would refuse to open it for writing
  // A rename asks for write permission on the directory, not on the file it replaces, so it would
  // succeed here. The save has to look at the file's own mode to refuse.
  EXPECT_FALSE(StoreSettings(kNew));
  EXPECT_EQ(errors.Numbers(), std::vector<int>{errors::kPathFileAccess});
  EXPECT_EQ(FileBytes(kSettingsFile), SettingsLine(kOld));
  EXPECT_EQ(Leftovers(dir.Path()), "");
}

TEST(SettingsFile, ASaveKeepsTheFilesPermissions) {
  TempDirectory dir;
  testing::ErrorRecorder errors;
  SaveSettings(kOld);
  ::chmod(kSettingsFile, 0640);
  SaveSettings(kNew);
  // 0640 is read and write for the owner and read for the group. The save puts a new file in
  // place, so the mode has to be carried over to it.
  EXPECT_EQ(std::filesystem::status(kSettingsFile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

// A save killed at any of its steps leaves the old file or, once renamed, the new one.
TEST(SettingsFile, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFile) {
  using ReplaceStep = base::ReplacementStep;
  // The rename is the turning point: at each earlier step the name still leads to the old file, or
  // to none if there was none. Only kRenamed expects the new line.
  const struct {
    ReplaceStep step;
    bool had_old;
    std::string expected;
  } cases[] = {
      {ReplaceStep::kCreated, true, SettingsLine(kOld)},
      {ReplaceStep::kWritten, true, SettingsLine(kOld)},
      {ReplaceStep::kSynced, true, SettingsLine(kOld)},
      {ReplaceStep::kClosed, true, SettingsLine(kOld)},
      {ReplaceStep::kRenamed, true, SettingsLine(kNew)},
      {ReplaceStep::kWritten, false, "<missing>"},
      {ReplaceStep::kRenamed, false, SettingsLine(kNew)},
  };
  for (const auto& c : cases) {
    TempDirectory dir;
    if (c.had_old) {
      // This recorder ends with the block, before the child sets up its own.
      testing::ErrorRecorder errors;
      SaveSettings(kOld);
    }
    const ChildResult child = RunInChild([&] {
      // Set in the child only, so the hook dies with it. SIGKILL runs no destructors or cleanup,
      // just as a sudden end would, and for that reason leftover files are not checked here.
      host::fileops::SetReplaceStepHook([&](ReplaceStep step) {
        if (step == c.step) ::raise(SIGKILL);
      });
      testing::ErrorRecorder errors;
      SaveSettings(kNew);
      return std::string("not killed");
    });
    // If the step was never reached, the child ends normally and its "not killed" is printed.
    ASSERT_TRUE(WIFSIGNALED(child.wait_status)) << child.output;
    EXPECT_EQ(FileBytes(kSettingsFile), c.expected) << static_cast<int>(c.step);
  }
}

// Mounts a tmpfs of `size` over the current directory in a private mount namespace.
// False when this process may not (no privilege, no namespaces).
bool MountSmallTmpfs(const std::filesystem::path& directory, const char* options) {
  // The order matters. The process first gets its own mount namespace, then every mount in it is
  // made private, as a shared one would pass the new tmpfs back to the rest of the system. Only
  // then is the tmpfs mounted. The chdir is needed because the current directory still means the
  // one now covered. The mount goes away when the child, the last process in the namespace, ends.
  if (::unshare(CLONE_NEWNS) != 0) return false;
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options) != 0) return false;
  return ::chdir(directory.c_str()) == 0;  // onto the new filesystem
}

TEST(SettingsFile, AFullDiskRaises61AndKeepsTheOldFile) {
  TempDirectory dir;
  // A failed expectation in the child would not reach the parent's test result, so the child
  // returns its findings as one string.
  const ChildResult child = RunInChild([&]() -> std::string {
    if (!MountSmallTmpfs(dir.Path(), "size=64k")) return "skip";
    testing::ErrorRecorder errors;
    // Saved while there is still room, so that there is an old file to keep.
    SaveSettings(kOld);
    const int fd = ::open("filler", O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'x');
    // Whole blocks first, then single bytes, until not even one more byte fits.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    const bool stored = StoreSettings(kNew);
    std::string out = stored ? "stored " : "refused ";
    for (int n : errors.Numbers()) out += std::to_string(n) + " ";
    out += "| " + FileBytes(kSettingsFile) + "| " + Leftovers(".", "filler");
    return out;
  });
  if (child.output == "skip") GTEST_SKIP() << "no private tmpfs mount allowed here";
  // In order: the store was refused, error 61 was raised once, the old line is intact, and nothing
  // follows the last bar because no temporary file was left.
  EXPECT_EQ(child.output, "refused 61 | " + SettingsLine(kOld) + "| ");
}

}  // namespace
}  // namespace ruk::config

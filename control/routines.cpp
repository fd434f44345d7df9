/*
 * Binds the hooks that program control calls to the routines of the layers below. Most are passed
 * straight through; two small adapters turn the directory lock's outcomes and file results into
 * the answers FollowShell works with, so the command loop needs none of the lock's own types.
 */
#include "control/routines.h"

#include "config/configuration_menu.h"
#include "config/settings_file.h"
#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "host/lock/directory_lock.h"
#include "mainscreen/main_screen.h"
#include "process/passes.h"

namespace ruk::control {
namespace {

namespace lock = host::lock;

// kUnlockable is answered like kLocked, so the shell's directory is followed in both cases.
// kFailed leaves the switch and ends in kCannotEnter.
DirectoryRefusal LockShellDirectory(const std::string& host_directory) {
  switch (lock::LockForMove(host_directory)) {
    case lock::Outcome::kLocked:
    case lock::Outcome::kUnlockable:
      return DirectoryRefusal::kNone;
    case lock::Outcome::kAlreadyHere:
      return DirectoryRefusal::kAlreadyHere;
    case lock::Outcome::kHeldElsewhere:
      return DirectoryRefusal::kAnotherRuk;
    case lock::Outcome::kFailed:
      break;
  }
  return DirectoryRefusal::kCannotEnter;
}

// Success is the empty string, which FollowShell tests with empty(); a failure hands back its
// words for the message on the screen.
std::string MakeMarkerThere(std::string_view name, host::fileops::MarkerFile& marker) {
  const host::fileops::FileResult<> made = lock::CreateMarkerInMove(name, marker);
  return made ? "" : made.failure().words;
}

}  // namespace

// A std::function left unset throws std::bad_function_call when called, so a hook added to
// Routines needs its line here too.
Routines SystemRoutines() {
  Routines routines;
  routines.LoadSettings = config::LoadSettings;
  routines.MissingSettingsTrap = config::MissingSettingsTrap;
  routines.ConfigurationMenu = config::ConfigurationMenu;
  routines.DrawMainScreen = mainscreen::DrawMainScreen;
  routines.CurrentDrive = dirsvc::CurrentDrive;
  routines.CurrentDirectory = dirsvc::CurrentDirectory;
  routines.CollectZipFiles = dirsvc::CollectZipFiles;
  routines.ListZipFiles = dirsvc::ListZipFiles;
  routines.DeleteFiles = dirsvc::DeleteFiles;
  routines.DeleteMarkerFile = dirsvc::DeleteMarkerFile;
  routines.LockShellDirectory = LockShellDirectory;
  routines.MakeMarkerThere = MakeMarkerThere;
  routines.EnterShellDirectory = lock::EnterMove;
  routines.GiveUpShellDirectory = lock::AbandonMove;
  routines.StampAndComment = process::StampAndComment;
  routines.ScanArchives = process::ScanArchives;
  return routines;
}

}  // namespace ruk::control

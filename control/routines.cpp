#include "control/routines.h"

#include "config/configuration_menu.h"
#include "config/settings_file.h"
#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "mainscreen/main_screen.h"
#include "process/passes.h"

namespace ruk::control {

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
  routines.StampAndComment = process::StampAndComment;
  routines.ScanArchives = process::ScanArchives;
  return routines;
}

}  // namespace ruk::control

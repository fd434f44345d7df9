#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/configuration_menu.h"
#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "host/file_ops.h"
#include "process/passes.h"
#include "screen/command_lines.h"
#include "screen/console.h"

namespace ruk::control {

// What became of the attempt to lock the directory the shell of key 4 ended in.
enum class DirectoryRefusal { kNone, kAlreadyHere, kAnotherRuk, kCannotEnter };

// The routines of the layers below that program control calls, gathered so that the
// command loop can be run in tests against stand-ins. SystemRoutines() gives the real ones.
struct Routines {
  std::function<void(config::Settings&, host::fileops::MarkerFile&)> LoadSettings;
  std::function<void(screen::Console&, config::Settings&, config::ConfigDone&)> MissingSettingsTrap;
  std::function<void(screen::Console&, config::Settings&, config::ConfigDone&)> ConfigurationMenu;
  std::function<void(screen::Console&, const config::Settings&, std::string)> DrawMainScreen;
  std::function<std::string()> CurrentDrive;
  std::function<std::string(std::string_view)> CurrentDirectory;
  std::function<void(screen::Console&, std::string&, dirsvc::ZipTable&, std::int16_t&,
                     const host::fileops::MarkerFile&)>
      CollectZipFiles;
  std::function<void(screen::Console&, const std::string&, const dirsvc::ZipTable&, std::int16_t)>
      ListZipFiles;
  std::function<void(std::string_view)> DeleteFiles;
  std::function<void(std::string_view, const host::fileops::MarkerFile&)> DeleteMarkerFile;
  // Following the shell of key 4 into another directory, a step at a time: the directory
  // locked (kNone) but not yet entered; the marker made there ("" or why it could not be);
  // the directory entered (false when it could not be); or given up, with the marker made
  // there deleted, the program staying where it is.
  std::function<DirectoryRefusal(const std::string& host_directory)> LockShellDirectory;
  std::function<std::string(std::string_view name, host::fileops::MarkerFile&)> MakeMarkerThere;
  std::function<bool()> EnterShellDirectory;
  std::function<void()> GiveUpShellDirectory;
  std::function<void(screen::Console&, screen::CommandLines&, const config::Settings&,
                     const dirsvc::ZipTable&, std::int16_t, std::string_view,
                     const host::fileops::MarkerFile&, process::FailedArchives&,
                     process::PassWatcher&)>
      StampAndComment;
  std::function<void(screen::Console&, screen::CommandLines&, const config::Settings&,
                     const std::string&, const dirsvc::ZipTable&, std::int16_t, std::string_view,
                     process::FailedArchives&, process::InfectedArchives&, std::string_view,
                     process::PassWatcher&)>
      ScanArchives;
};

Routines SystemRoutines();

}  // namespace ruk::control

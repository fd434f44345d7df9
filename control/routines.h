#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "process/passes.h"
#include "screen/console.h"

namespace ruk::control {

// The routines of the layers below that program control calls, gathered so that the
// command loop can be run in tests against stand-ins. SystemRoutines() gives the real ones.
struct Routines {
  std::function<void(config::Settings&)> LoadSettings;
  std::function<void(screen::Console&, config::Settings&, std::string&)> MissingSettingsTrap;
  std::function<void(screen::Console&, config::Settings&, std::string&)> ConfigurationMenu;
  std::function<void(screen::Console&, const config::Settings&, std::string)> DrawMainScreen;
  std::function<std::string()> CurrentDrive;
  std::function<std::string(std::string_view)> CurrentDirectory;
  std::function<void(screen::Console&, std::string&, dirsvc::ZipTable&, std::int16_t&)>
      CollectZipFiles;
  std::function<void(screen::Console&, const std::string&, const dirsvc::ZipTable&, std::int16_t)>
      ListZipFiles;
  std::function<void(std::string_view)> DeleteFiles;
  std::function<void(screen::Console&, const config::Settings&, const dirsvc::ZipTable&,
                     std::int16_t, std::string_view, process::FailedArchives&)>
      StampAndComment;
  std::function<void(screen::Console&, const config::Settings&, const std::string&,
                     const dirsvc::ZipTable&, std::int16_t, std::string_view,
                     process::FailedArchives&)>
      ScanArchives;
};

Routines SystemRoutines();

}  // namespace ruk::control

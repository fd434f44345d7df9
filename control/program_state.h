#pragma once

#include <cstdint>
#include <string>

#include "config/configuration_menu.h"
#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "host/file_ops.h"
#include "process/passes.h"

namespace ruk::control {

// Whether key 1 asked for processing at this turn of the command loop.
enum class StartProcessing : bool { kNo, kYes };

// The program-wide values of one run. Program control owns them; the other layers get
// the ones they work on as arguments.
struct ProgramState {
  config::Settings settings;           // loaded at start-up, changed by the dialog
  config::ConfigDone config_done{};    // not done until the dialog says otherwise
  std::string marker_file;             // "RUK.PRO", set at start-up
  host::fileops::MarkerFile marker;    // which file the marker made in this directory is
  std::string work_directory_suffix;   // "\URK-DIR", set at start-up
  std::string current_path;            // as CurrentDirectory gave it (plus the search pattern)
  StartProcessing start_processing{};  // no until key 1
  dirsvc::ZipTable zip_table;
  std::int16_t zip_count = 0;
  process::FailedArchives failed_archives;      // rows a processing step failed for
  process::InfectedArchives infected_archives;  // rows SCAN found something in
};

}  // namespace ruk::control

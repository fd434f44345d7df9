#include "config/settings_file.h"

#include <string>

#include "config/settings_reader.h"
#include "errors/errors.h"
#include "errors/traps.h"
#include "host/file_ops.h"

namespace ruk::config {
namespace {

using errors::Resume;

// A settings file is one short line; anything larger is not one.
constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

std::string WithCause(std::string place) {
  const std::string cause = host::fileops::LastFailureCause();
  if (!cause.empty()) place += ": " + cause;
  return place;
}

// The empty marker file. The missing-settings trap has the failed creation tried
// once more after its dialog; the dialog cannot mend what makes it fail (a directory that
// cannot be written, a full or read-only disk), so a second failure ends the program with
// the failure report naming the cause instead of showing the screen and the dialog again.
void CreateMarkerFile(host::fileops::MarkerFile& marker) {
  const std::string place = std::string("creating the marker file ") + kMarkerFile;
  int error = host::fileops::CreateMarker(kMarkerFile, marker);
  if (error == 0) return;
  if (errors::Raise(error, WithCause(place)) == Resume::kContinue) return;
  error = host::fileops::CreateMarker(kMarkerFile, marker);
  if (error != 0) errors::ReportFailure({error, WithCause(place)});
}

}  // namespace

void LoadSettings(Settings& settings, host::fileops::MarkerFile& marker) {
  errors::Arm(errors::Trap::kMissingSettingsTrap);
  CreateMarkerFile(marker);
  // Open, read the seven fields, close. The file is read whole and closed at
  // once, so a repeated step always starts from the file's beginning: after a short file
  // and a save from the dialog the new file is loaded afresh.
  for (;;) {
    std::string bytes;
    const int open_error = host::fileops::ReadAll(kSettingsFile, kMaxSettingsBytes, bytes);
    if (open_error != 0) {
      const std::string place = std::string("reading the settings file ") + kSettingsFile;
      if (errors::Raise(open_error, WithCause(place)) == Resume::kContinue) return;
      continue;
    }
    const int read_error = ReadSettings(bytes, settings);
    if (read_error == 0) return;
    const std::string place = std::string("reading the seven settings from ") + kSettingsFile;
    if (errors::Raise(read_error, place) == Resume::kContinue) return;
  }
}

bool StoreSettings(const Settings& settings) {
  const std::string line = SettingsLine(settings);
  for (;;) {
    const int error = host::fileops::Replace(kSettingsFile, line);
    if (error == 0) return true;
    const std::string place = std::string("saving the settings to ") + kSettingsFile;
    if (errors::Raise(error, WithCause(place)) == Resume::kContinue) return false;
  }
}

void SaveSettings(const Settings& settings) {
  StoreSettings(settings);
}

}  // namespace ruk::config

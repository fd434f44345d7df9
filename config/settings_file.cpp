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

std::string WithCause(std::string place, const host::fileops::FileFailure& failure) {
  if (!failure.words.empty()) place += ": " + failure.words;
  return place;
}

// The empty marker file. The missing-settings trap has the failed creation tried
// once more after its dialog; the dialog cannot mend what makes it fail (a directory that
// cannot be written, a full or read-only disk), so a second failure ends the program with
// the failure report naming the cause instead of showing the screen and the dialog again.
void CreateMarkerFile(host::fileops::MarkerFile& marker) {
  const std::string place = std::string("creating the marker file ") + kMarkerFile;
  host::fileops::FileResult<> made = host::fileops::CreateMarker(kMarkerFile, marker);
  if (made) return;
  const host::fileops::FileFailure& failure = made.failure();
  if (errors::Raise(failure.number, WithCause(place, failure)) == Resume::kContinue) return;
  made = host::fileops::CreateMarker(kMarkerFile, marker);
  if (!made) errors::ReportFailure({made.failure().number, WithCause(place, made.failure())});
}

}  // namespace

void LoadSettings(Settings& settings, host::fileops::MarkerFile& marker) {
  errors::Arm(errors::Trap::kMissingSettingsTrap);
  CreateMarkerFile(marker);
  // Open, read the seven fields, close. The file is read whole and closed at
  // once, so a repeated step always starts from the file's beginning: after a short file
  // and a save from the dialog the new file is loaded afresh.
  for (;;) {
    const host::fileops::FileResult<std::string> bytes =
        host::fileops::ReadAll(kSettingsFile, kMaxSettingsBytes);
    if (!bytes) {
      const std::string place = std::string("reading the settings file ") + kSettingsFile;
      const host::fileops::FileFailure& failure = bytes.failure();
      if (errors::Raise(failure.number, WithCause(place, failure)) == Resume::kContinue) return;
      continue;
    }
    const int read_error = ReadSettings(*bytes, settings);
    if (read_error == 0) return;
    const std::string place = std::string("reading the seven settings from ") + kSettingsFile;
    if (errors::Raise(read_error, place) == Resume::kContinue) return;
  }
}

bool StoreSettings(const Settings& settings) {
  const std::string line = SettingsLine(settings);
  for (;;) {
    const host::fileops::FileResult<> saved = host::fileops::Replace(kSettingsFile, line);
    if (saved) return true;
    const std::string place = std::string("saving the settings to ") + kSettingsFile;
    const host::fileops::FileFailure& failure = saved.failure();
    if (errors::Raise(failure.number, WithCause(place, failure)) == Resume::kContinue) {
      return false;
    }
  }
}

void SaveSettings(const Settings& settings) {
  StoreSettings(settings);
}

}  // namespace ruk::config

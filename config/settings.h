#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "config/yes_no_text.h"

namespace ruk::config {

// The seven program-wide settings, in file order, each kept as the text loaded or answered.
// NoMemoryCheck and NoReport are stored inverted ("Yes" switches the feature off).
struct Settings {
  YesNoText AddComment;
  std::string CommentFile;
  YesNoText UseScan;
  YesNoText NoMemoryCheck;
  YesNoText ScanAllFiles;
  YesNoText NoReport;
  YesNoText Sound;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings file's fields in file order, and back: the one place settings are texts. The
// views of SettingsTexts hold while `settings` does.
inline Settings SettingsFromTexts(std::array<std::string, 7> texts) {
  return Settings{YesNoText(std::move(texts[0])), std::move(texts[1]),
                  YesNoText(std::move(texts[2])), YesNoText(std::move(texts[3])),
                  YesNoText(std::move(texts[4])), YesNoText(std::move(texts[5])),
                  YesNoText(std::move(texts[6]))};
}
inline std::array<std::string_view, 7> SettingsTexts(const Settings& settings) {
  return {settings.AddComment.Text(),    settings.CommentFile,         settings.UseScan.Text(),
          settings.NoMemoryCheck.Text(), settings.ScanAllFiles.Text(), settings.NoReport.Text(),
          settings.Sound.Text()};
}

}  // namespace ruk::config

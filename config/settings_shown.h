#pragma once

#include <string>

#include "config/settings.h"

// How the main screen and the dialog's summary both show the comment and the three scan
// sub-settings, two of which are stored inverted.
namespace ruk::config {

// The comment file's name when AddComment is yes, otherwise "No".
inline std::string ShownComment(const Settings& settings) {
  return settings.AddComment.IsYes() ? settings.CommentFile
                                     : std::string(screen::AnswerText(screen::Answer::kNo));
}
inline std::string ShownMemoryCheck(const Settings& s) {
  return std::string(s.NoMemoryCheck.ShownInverted());
}
inline std::string ShownScanAllFiles(const Settings& s) {
  return std::string(s.ScanAllFiles.Shown());
}
inline std::string ShownReport(const Settings& s) {
  return std::string(s.NoReport.ShownInverted());
}

}  // namespace ruk::config

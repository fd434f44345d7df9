#pragma once

#include <string>

#include "config/settings.h"

// How the screens show the settings: each field is tested exactly and case-sensitively, and
// the two inverted ones are shown as the state of the feature they switch.
namespace ruk::config {

// The comment file's name when AddComment is "Yes", otherwise "No".
inline std::string ShownComment(const Settings& settings) {
  return settings.AddComment == "Yes" ? settings.CommentFile : "No";
}
inline std::string ShownYesNo(const std::string& field) {
  return field == "Yes" ? "Yes" : "No";
}
// Inverted fields: "Yes" switches the feature off, anything else leaves it on.
inline std::string ShownInverted(const std::string& field) {
  return field == "Yes" ? "No" : "Yes";
}
inline std::string ShownMemoryCheck(const Settings& s) {
  return ShownInverted(s.NoMemoryCheck);
}
inline std::string ShownScanAllFiles(const Settings& s) {
  return ShownYesNo(s.ScanAllFiles);
}
inline std::string ShownReport(const Settings& s) {
  return ShownInverted(s.NoReport);
}

}  // namespace ruk::config

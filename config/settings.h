#pragma once

#include <string>

namespace ruk::config {

// The seven program-wide settings, in file order. Texts exactly as loaded or answered:
// never validated or converted; every reader applies its own exact, case-sensitive test.
// NoMemoryCheck and NoReport are stored inverted ("Yes" switches the feature off).
struct Settings {
  std::string AddComment;
  std::string CommentFile;
  std::string UseScan;
  std::string NoMemoryCheck;
  std::string ScanAllFiles;
  std::string NoReport;
  std::string Sound;
  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace ruk::config

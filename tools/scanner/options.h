#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ruk::tools::scanner {

// SCAN DIR /NOPAUSE [/A] [/NOMEM] [/REPORT FILE], the switches in any case and order.
struct Options {
  std::string directory;
  bool all_files = false;             // /A: every file, not only programs
  bool no_memory_check = false;       // /NOMEM
  std::optional<std::string> report;  // /REPORT FILE
};

inline constexpr const char* kUsage = "Usage: SCAN DIR /NOPAUSE [/A] [/NOMEM] [/REPORT FILE]";

// The arguments after the program name. A host path begins with "/" as a switch does:
// a word is a switch when it names one; a word of one component that names neither a
// switch nor an existing entry is refused as an unknown switch. The options, or why the
// words were refused.
base::Result<Options> ParseOptions(const std::vector<std::string>& words);

// Whether a file name has one of the program extensions scanned without /A.
bool IsProgramName(const std::string& name);

}  // namespace ruk::tools::scanner

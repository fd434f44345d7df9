#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/extraction_depth.h"

namespace ruk::tools::ziparchive {

// The path an entry's name stands for below the target directory, or why it is unsafe.
struct EntryPath {
  std::vector<std::string> components;  // never empty, ".", ".." or holding '/' when safe
  bool is_directory = false;            // the name ended with a separator
  bool names_target = false;            // a directory of "." alone ("./"): the target itself
  std::string refusal;                  // empty when the name is safe
};

inline constexpr std::size_t kMaxDepth = base::kMaxExtractedDepth;

// Backslashes count as separators; "." components are dropped. Absolute names, drive letters,
// "..", control bytes, empty components and paths deeper than kMaxDepth are refused.
EntryPath CheckEntryName(std::string_view name);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace ruk::tools::scanner {

// Appends `text` to the report file at `path` in one write, so that the sections of every
// directory of a run follow each other. The file is never reached through a symbolic
// link and must be a regular file; when missing it is created with mode 0644. Done, or why
// it could not be written.
base::Result<void> AppendToReport(const std::string& path, std::string_view text);

}  // namespace ruk::tools::scanner

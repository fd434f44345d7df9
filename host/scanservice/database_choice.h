#pragma once

#include <string>

#include "base/result.h"

namespace ruk::host::scanservice {

// The signature database given on the command line, for SCAN and the scanning service alike
// (RUK_SCAN_DATABASE in the environment they inherit, by its absolute path, so that it names
// the same database from any directory). It must be a file or a directory that can be read:
// done, or why it cannot be, and nothing changed.
base::Result<void> ChooseDatabase(const std::string& path);

}  // namespace ruk::host::scanservice

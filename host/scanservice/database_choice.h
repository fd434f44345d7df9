#pragma once

#include <string>

namespace ruk::host::scanservice {

// The signature database given on the command line, for SCAN and the scanning service alike
// (RUK_SCAN_DATABASE in the environment they inherit, by its absolute path, so that it names
// the same database from any directory). It must be a file or a directory that can be read:
// "" when chosen, else why it cannot be, and nothing changed.
std::string ChooseDatabase(const std::string& path);

}  // namespace ruk::host::scanservice

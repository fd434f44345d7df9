#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "dirsvc/zip_table.h"
#include "screen/console.h"

namespace ruk::process {

// The authenticity and comment pass over the table.
void StampAndComment(screen::Console& console, const config::Settings& settings,
                     const dirsvc::ZipTable& table, std::int16_t count);
// The virus-scan pass: extracts each archive below the current directory and scans it.
void ScanArchives(screen::Console& console, const config::Settings& settings,
                  const std::string& path, const dirsvc::ZipTable& table, std::int16_t count);

}  // namespace ruk::process

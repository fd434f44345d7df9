#pragma once

#include <string>
#include <string_view>

namespace ruk::dirsvc {

// The current drive as a drive text ("C:").
std::string CurrentDrive();
// The current directory of a drive ("C:\ZIPS", "C:\" for a root); "" on failure.
std::string CurrentDirectory(std::string_view drive);

}  // namespace ruk::dirsvc

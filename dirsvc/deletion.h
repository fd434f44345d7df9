#pragma once

#include <string_view>

namespace ruk::dirsvc {

// Deletes every ordinary file matching a name or pattern, in directory order; raises 53
// when nothing matches, 75 when a deletion is refused (and stops there).
void DeleteFiles(std::string_view name);
// Removes a directory; raises 75 when it is not empty, 76 for any other failure.
void RemoveDirectory(std::string_view path);

}  // namespace ruk::dirsvc

#pragma once

#include <string>
#include <unordered_set>

namespace ruk::ziparchive {

// Whether every central directory record of the archive in `fd` names the same file, with the
// same UTF-8 flag, as the local header it points to. Empty when they agree, else the first
// disagreement. The names found go to `names`; `walked` tells whether the directory could be
// walked here at all (a Zip64 directory is left to libzip).
std::string CheckHeadersAgree(int fd, std::unordered_set<std::string>* names, bool* walked);

}  // namespace ruk::ziparchive

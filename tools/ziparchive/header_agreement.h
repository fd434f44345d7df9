#pragma once

#include <string>

namespace ruk::ziparchive {

// Whether every central directory record of the archive in `fd` names the same file, with the
// same UTF-8 flag, as the local header it points to. Empty when they agree, else the first
// disagreement. Records with Zip64 offsets are left to libzip's own consistency check.
std::string CheckHeadersAgree(int fd);

}  // namespace ruk::ziparchive

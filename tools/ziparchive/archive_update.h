#pragma once

#include <string>
#include <vector>

namespace ruk::ziparchive {

// Adds each file under its own name (an entry of that name is replaced); every other entry is
// kept as it is. A missing archive is created. Empty result on success, else the reason.
std::string AddFiles(const std::string& archive, const std::vector<std::string>& files);

// Sets the archive comment (an empty one clears it), entries untouched; an archive without
// entries keeps its end record and gets the comment. Empty result on success, else the reason.
std::string SetComment(const std::string& archive, const std::string& comment);

}  // namespace ruk::ziparchive

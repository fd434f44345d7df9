#pragma once

#include <string>
#include <vector>

namespace ruk::tools::ziparchive {

// How AddFiles writes the new copy: kQuickest appends a single small new file to the archive's
// bytes where it can; kRewrite always lets libzip write the whole archive.
enum class AddWay { kQuickest, kRewrite };

// Adds each file to archive `path` under its own name (an entry of that name is replaced); every
// other entry is kept as it is. A missing archive is created. Empty result on success, else the
// reason.
// `used`, when given, is set to the way the copy was written.
std::string AddFiles(const std::string& path, const std::vector<std::string>& files,
                     AddWay way = AddWay::kQuickest, AddWay* used = nullptr);

// Sets the comment of archive `path` (an empty one clears it), entries untouched; an archive
// without entries keeps its end record and gets the comment. Empty result on success, else the
// reason.
std::string SetComment(const std::string& path, const std::string& comment);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace ruk::tools::ziparchive {

// How AddFiles writes the new copy: kQuickest appends a single small new file to the archive's
// bytes where it can; kRewrite always lets libzip write the whole archive.
enum class AddWay { kQuickest, kRewrite };

// Adds each file to archive `path` under its own name (an entry of that name is replaced); every
// other entry is kept as it is. A missing archive is created. `used`, when given, is set to the
// way the copy was written.
base::Result<void> AddFiles(const std::string& path, const std::vector<std::string>& files,
                            AddWay way = AddWay::kQuickest, AddWay* used = nullptr);

// Sets the comment of archive `path` (an empty one clears it), entries untouched; an archive
// without entries keeps its end record and gets the comment.
base::Result<void> SetComment(const std::string& path, const std::string& comment);

}  // namespace ruk::tools::ziparchive

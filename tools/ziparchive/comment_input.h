#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace ruk::tools::ziparchive {

inline constexpr std::size_t kMaxComment = 65535;

// The comment text read from `fd` up to its end or to a Ctrl-Z (not included), or why not:
// it holds more than kMaxComment bytes (EFBIG) or cannot be read.
base::Result<std::string> ReadComment(int fd);

}  // namespace ruk::tools::ziparchive

#pragma once

#include <cstddef>

namespace ruk::base {

// The most components an extracted entry's path may have below its target directory: the
// unarchiver refuses deeper names, and the removal of an extracted tree reaches this deep.
inline constexpr std::size_t kMaxExtractedDepth = 64;

}  // namespace ruk::base

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ruk::base {

// Writes all of `bytes`, retrying after a signal and waiting for room on a non-blocking
// descriptor. 0 when written, else the error number (ENOSPC for a write that takes nothing).
int WriteAll(int fd, std::string_view bytes);
// The same at `offset`, the descriptor's own offset untouched.
int WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset);

}  // namespace ruk::base

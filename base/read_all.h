#pragma once

#include <cstddef>
#include <string>

namespace ruk::base {

// Reads `fd` to its end into `bytes` (appended), retrying after a signal; at most
// `max_bytes`, so that a file or stream larger than that is refused rather than held. With
// `stop_byte` (0-255) the read also ends at the first read that brings that byte, which is
// left out with all after it: a terminal or pipe is not waited on past its end mark.
// 0 when done, EFBIG past `max_bytes`, else the read's error number.
int ReadAll(int fd, std::size_t max_bytes, std::string& bytes, int stop_byte = -1);

}  // namespace ruk::base

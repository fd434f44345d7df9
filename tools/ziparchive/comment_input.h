#pragma once

#include <optional>
#include <string>

namespace ruk::tools::ziparchive {

inline constexpr std::size_t kMaxComment = 65535;

// The comment text read from `fd` up to its end or to a Ctrl-Z (not included); nothing when it
// holds more than kMaxComment bytes or cannot be read, with `failure` saying which.
std::optional<std::string> ReadComment(int fd, std::string* failure);

}  // namespace ruk::tools::ziparchive

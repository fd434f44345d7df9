#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ruk::base {

// The names in the open directory `directory` ("." and ".." left out), in the order the
// filesystem gives them, read through a descriptor of its own so that the caller's stays as
// it was; nothing, with errno set, when it cannot be listed whole.
std::optional<std::vector<std::string>> NamesIn(int directory);

}  // namespace ruk::base

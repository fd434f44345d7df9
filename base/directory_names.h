#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace ruk::base {

// The names in the open directory `directory` ("." and ".." left out), in the order the
// filesystem gives them, read through a descriptor of its own so that the caller's stays as
// it was; the failure when it cannot be listed whole.
Result<std::vector<std::string>> NamesIn(int directory);

}  // namespace ruk::base

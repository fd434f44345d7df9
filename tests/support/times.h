#pragma once

#include <cstddef>
#include <string>

namespace ruk::testing {

// `count` copies of `character`: the runs of a box edge or a padded field.
inline std::string Times(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

}  // namespace ruk::testing

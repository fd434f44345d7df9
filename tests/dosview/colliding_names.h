#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/dosview/names.h"

namespace ruk::testing {

// The first `count` host names `prefix` + a number + `suffix` whose own DOS names are one
// alias, smallest first, found by trying the numbers in turn: the hash is ours, so they are
// quick to find. `prefix` holds the two characters the alias starts with.
inline std::vector<std::string> NamesSharingAnAlias(const std::string& prefix,
                                                    const std::string& suffix,
                                                    std::size_t count = 2) {
  assert(count >= 2 && count <= 3);
  constexpr std::uint32_t kAliasValues = 36u * 36u * 36u * 36u * 36u;
  const auto name = [&](unsigned i) { return prefix + std::to_string(i) + suffix; };
  struct Found {
    std::size_t count = 0;
    std::array<unsigned, 3> numbers{};
  };
  std::unordered_map<std::uint32_t, Found> by_value;
  by_value.reserve(1u << 20);
  for (unsigned i = 0;; ++i) {
    Found& found = by_value[host::dosview::Fnv1a32(name(i)) % kAliasValues];
    found.numbers[found.count++] = i;
    if (found.count == count) {
      std::vector<std::string> names;
      for (std::size_t j = 0; j < count; ++j) names.push_back(name(found.numbers[j]));
      std::sort(names.begin(), names.end());
      return names;
    }
  }
}

}  // namespace ruk::testing

#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// The keyboard buffer's queue operations, one definition for every key source: keys are
// taken at a position, so that keys typed before a child started stay for the next reader.
namespace ruk::host::key_queue {

using Queue = std::deque<std::string>;

// Takes the key at `position` (0: the oldest); "" when none is queued there.
inline std::string TakeAt(Queue& keys, std::size_t position) {
  if (position >= keys.size()) return {};
  std::string key = std::move(keys[position]);
  keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(position));
  return key;
}

// Removes the first key equal to `key` at `position` or later, every other key staying in
// its order; false when there is none.
inline bool TakeFirst(Queue& keys, std::string_view key, std::size_t position) {
  if (position >= keys.size()) return false;
  const auto found =
      std::find(keys.begin() + static_cast<std::ptrdiff_t>(position), keys.end(), key);
  if (found == keys.end()) return false;
  keys.erase(found);
  return true;
}

}  // namespace ruk::host::key_queue

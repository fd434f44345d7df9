#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ruk::encoders {

struct Match {
  std::size_t distance = 0;  // 0: none found
  std::size_t length = 0;
};

// The longest earlier repeat of the bytes at a position, within a window, by chains of
// positions that start with the same three bytes. Greedy and short-chained: the encoders
// of the tests need valid streams, not small ones.
class MatchFinder {
 public:
  MatchFinder(std::span<const std::uint8_t> data, std::size_t window, std::size_t shortest,
              std::size_t longest);
  // The best match at `at`, which must be the position after every one already passed.
  Match Find(std::size_t at);
  // Records the positions up to `to` (not included) as places later matches may start.
  void Pass(std::size_t to);

 private:
  std::uint32_t HashAt(std::size_t at) const;

  std::span<const std::uint8_t> data_;
  std::size_t window_;
  std::size_t shortest_;
  std::size_t longest_;
  std::size_t passed_ = 0;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> previous_;
};

}  // namespace ruk::encoders

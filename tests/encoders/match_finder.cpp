/*
 * Finds earlier repeats of the bytes at a position through hash chains. Pass enters positions:
 * head_ holds the newest one for each hash and previous_ links it to the one before, with -1
 * ending the chain. Find walks from the newest back, so callers run Pass(at) before Find(at);
 * position at itself is then not yet entered, and distances stay at 1 or more.
 */
#include "tests/encoders/match_finder.h"

#include <algorithm>

namespace ruk::encoders {
namespace {

constexpr int kHashBits = 14;
constexpr int kChainLimit = 48;

}  // namespace

MatchFinder::MatchFinder(std::span<const std::uint8_t> data, std::size_t window,
                         std::size_t shortest, std::size_t longest)
    : data_(data),
      window_(window),
      shortest_(shortest),
      longest_(longest),
      head_(std::size_t{1} << kHashBits, -1),
      previous_(data.size(), -1) {}

std::uint32_t MatchFinder::HashAt(std::size_t at) const {
  const std::uint32_t value = std::uint32_t{data_[at]} << 16 | std::uint32_t{data_[at + 1]} << 8 |
                              std::uint32_t{data_[at + 2]};
  return (value * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::Pass(std::size_t to) {
  for (; passed_ < to; ++passed_) {
    // The last two positions lack the three bytes HashAt reads, so they are passed without being
    // entered.
    if (passed_ + 3 > data_.size()) continue;
    const std::uint32_t hash = HashAt(passed_);
    previous_[passed_] = head_[hash];
    head_[hash] = static_cast<std::int64_t>(passed_);
  }
}

Match MatchFinder::Find(std::size_t at) {
  Match best;
  const std::size_t most = std::min(longest_, data_.size() - at);
  if (most < shortest_) return best;
  // Two-byte repeats have no chain: the byte pairs just behind are tried.
  if (at + 3 > data_.size() || shortest_ < 3) {
    for (std::size_t distance = 1; distance <= std::min<std::size_t>(at, 8); ++distance) {
      std::size_t length = 0;
      while (length < most && data_[at + length] == data_[at + length - distance]) ++length;
      if (length >= shortest_ && length > best.length) best = {distance, length};
    }
  }
  if (at + 3 > data_.size()) return best;
  std::int64_t candidate = head_[HashAt(at)];
  for (int step = 0; candidate >= 0 && step < kChainLimit; ++step) {
    const auto from = static_cast<std::size_t>(candidate);
    const std::size_t distance = at - from;
    // Chains run from newer to older positions, so the rest are farther still.
    if (distance > window_) break;
    std::size_t length = 0;
    while (length < most && data_[from + length] == data_[at + length]) ++length;
    // Strictly longer, so the nearest of equally long matches is kept.
    if (length >= shortest_ && length > best.length) best = {distance, length};
    candidate = previous_[from];
  }
  return best;
}

}  // namespace ruk::encoders

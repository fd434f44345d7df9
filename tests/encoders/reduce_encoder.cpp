/*
 * Compresses bytes for the ZIP reducing methods in two layers. Expand replaces repeats with escape
 * sequences, and Reduce then codes each resulting byte by its place in the follower set of the
 * byte before it. The sets are counted over the whole inner stream and written first, so that
 * stream is gone through twice.
 */
#include "tests/encoders/reduce_encoder.h"

#include <algorithm>
#include <array>

#include "tests/encoders/match_finder.h"

namespace ruk::encoders {
namespace {

constexpr std::uint8_t kEscape = 144;
constexpr std::size_t kMaxFollowers = 32;

// The inner stream: literals (144 doubled as 144, 0) and copies as escape sequences.
Bytes Expand(std::span<const std::uint8_t> data, int factor) {
  // The byte after the escape is split: factor high bits for the distance, the rest for the
  // length. Factor 2 gives a length mask of 63 and a window of 1024.
  const std::uint32_t length_mask = 0xffu >> factor;
  const std::size_t window = ((std::size_t{0xff} >> (8 - factor)) << 8) + 256;
  MatchFinder finder(data, window, 3, length_mask + 255 + 3);
  Bytes inner;
  std::size_t at = 0;
  while (at < data.size()) {
    finder.Pass(at);
    const Match match = finder.Find(at);
    // Without a match this wraps round, as does the length below; the test for distance 0 then
    // discards both results.
    const std::size_t distance = match.distance - 1;
    const std::uint32_t low_length =
        std::min<std::uint32_t>(static_cast<std::uint32_t>(match.length) - 3, length_mask);
    const auto value = static_cast<std::uint8_t>(((distance >> 8) << (8 - factor)) | low_length);
    // A first byte of 0 would be the escaped 144 itself: such copies go out as literals.
    if (match.distance == 0 || value == 0) {
      inner.push_back(data[at]);
      if (data[at] == kEscape) inner.push_back(0);
      ++at;
      continue;
    }
    // Factor 2, distance 300 and length 70 give the bytes 144, 127 (1 << 6 | 63), 4 and 43.
    inner.push_back(kEscape);
    inner.push_back(value);
    if (low_length == length_mask)
      inner.push_back(static_cast<std::uint8_t>(match.length - 3 - length_mask));
    inner.push_back(static_cast<std::uint8_t>(distance & 0xff));
    at += match.length;
  }
  return inner;
}

// Index bits of a set of count bytes, as the format sizes them.
int IndexBits(std::size_t count) {
  int bits = 1;
  while ((std::size_t{1} << bits) < count) ++bits;
  return bits;
}

}  // namespace

Bytes Reduce(std::span<const std::uint8_t> data, int factor) {
  const Bytes inner = Expand(data, factor);
  // How often each byte follows each other one; the first follows a 0.
  std::vector<std::array<std::uint32_t, 256>> counts(256);
  std::uint8_t last = 0;
  for (const std::uint8_t byte : inner) {
    ++counts[last][byte];
    last = byte;
  }
  std::array<Bytes, 256> sets;
  for (std::size_t byte = 0; byte < 256; ++byte) {
    Bytes followers;
    for (std::size_t next = 0; next < 256; ++next) {
      if (counts[byte][next] > 0) followers.push_back(static_cast<std::uint8_t>(next));
    }
    std::stable_sort(followers.begin(), followers.end(), [&](std::uint8_t a, std::uint8_t b) {
      return counts[byte][a] > counts[byte][b];
    });
    // The cap depends on the byte and runs from 0 to 32: byte 5 keeps at most two followers, byte
    // 0 none. Followers cut off here are later sent in full.
    followers.resize(std::min(followers.size(), (byte * 7) % (kMaxFollowers + 1)));
    sets[byte] = followers;
  }
  BitOutput out;
  for (std::size_t byte = 256; byte-- > 0;) {
    out.Put(static_cast<std::uint32_t>(sets[byte].size()), 6);
    for (const std::uint8_t follower : sets[byte]) out.Put(follower, 8);
  }
  last = 0;
  for (const std::uint8_t byte : inner) {
    const Bytes& set = sets[last];
    const auto found = std::find(set.begin(), set.end(), byte);
    // An empty set takes no flag bit, since no byte could be found in it.
    if (set.empty()) {
      out.Put(byte, 8);
    } else if (found == set.end()) {
      out.Put(1, 1);
      out.Put(byte, 8);
    } else {
      out.Put(0, 1);
      out.Put(static_cast<std::uint32_t>(found - set.begin()), IndexBits(set.size()));
    }
    last = byte;
  }
  return out.Finish();
}

}  // namespace ruk::encoders

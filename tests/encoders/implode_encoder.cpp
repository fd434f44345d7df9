/*
 * Compresses bytes for the ZIP imploding method in two passes. The first turns the data into
 * literal and copy tokens and counts their symbols; the second writes the trees built from those
 * counts, then the tokens coded with them. Tokens are kept in between because the trees precede
 * the data yet depend on all of it. The output has no end mark, so a reader has to know the
 * uncompressed size.
 */
#include "tests/encoders/implode_encoder.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "tests/encoders/match_finder.h"

namespace ruk::encoders {
namespace {

// Store keeps a code length less one in four bits, so 16 is the longest it can write.
constexpr int kMaxBits = 16;
// The last of the 64 length symbols; it announces an extra byte, even when that byte is 0.
constexpr std::uint32_t kLongLength = 63;

struct Token {
  bool literal = true;
  std::uint8_t byte = 0;
  std::uint32_t distance = 0;  // less one
  std::uint32_t length = 0;    // less the shortest copy
};

// Code lengths of a Huffman code over counts (every symbol counted at least once), flattened
// by halving the counts until no code is longer than 16 bits.
std::vector<int> CodeLengths(std::vector<std::uint64_t> counts) {
  const std::size_t n = counts.size();
  // A symbol that does not occur gets weight 1, so it still has a code, and empty input yields
  // complete trees too.
  for (std::uint64_t& count : counts) count = count + 1;
  while (true) {
    // Nodes: the n leaves, then the merged ones; parent links give each leaf's depth.
    std::vector<std::uint64_t> weight(counts);
    std::vector<std::size_t> parent(2 * n, 0);
    std::vector<std::size_t> open(n);
    std::iota(open.begin(), open.end(), 0);
    while (open.size() > 1) {
      // Heaviest first, so the two lightest nodes are at the back; on a tie the lower index is
      // taken first.
      std::sort(open.begin(), open.end(), [&](std::size_t a, std::size_t b) {
        return weight[a] != weight[b] ? weight[a] > weight[b] : a > b;
      });
      const std::size_t a = open.back();
      open.pop_back();
      const std::size_t b = open.back();
      open.pop_back();
      parent[a] = parent[b] = weight.size();
      open.push_back(weight.size());
      weight.push_back(weight[a] + weight[b]);
    }
    const std::size_t root = weight.size() - 1;
    std::vector<int> lengths(n, 0);
    int longest = 0;
    for (std::size_t leaf = 0; leaf < n; ++leaf) {
      for (std::size_t at = leaf; at != root; at = parent[at]) ++lengths[leaf];
      longest = std::max(longest, lengths[leaf]);
    }
    if (longest <= kMaxBits) return lengths;
    // This drives the weights towards 1 and 2, so the loop ends: 1000, 3 and 1 become 501, 2 and
    // 1.
    for (std::uint64_t& count : counts) count = count / 2 + 1;
  }
}

// A tree as the format stores it, and its codes: the canonical code of each length (shorter
// first, lower values first within a length) with every bit inverted, sent from the top.
class Tree {
 public:
  explicit Tree(const std::vector<std::uint64_t>& counts) : lengths_(CodeLengths(counts)) {
    std::vector<std::uint32_t> per_length(kMaxBits + 1, 0);
    for (const int length : lengths_) ++per_length[static_cast<std::size_t>(length)];
    std::vector<std::uint32_t> next(kMaxBits + 2, 0);
    std::uint32_t code = 0;
    for (std::size_t length = 1; length <= kMaxBits; ++length) {
      // Code lengths 1, 2, 2 give next[1] = 0 and next[2] = (0 + 1) << 1 = 2: codes 0, 10, 11,
      // which Put sends inverted as 1, 01, 00.
      code = (code + per_length[length - 1]) << 1;
      next[length] = code;
    }
    codes_.resize(lengths_.size());
    for (std::size_t value = 0; value < lengths_.size(); ++value)
      codes_[value] = next[static_cast<std::size_t>(lengths_[value])]++;
  }

  void Store(BitOutput& out) const {
    Bytes runs;
    for (std::size_t at = 0; at < lengths_.size();) {
      std::size_t run = 1;
      while (run < 16 && at + run < lengths_.size() && lengths_[at + run] == lengths_[at]) ++run;
      // Run less one in the high four bits, code length less one in the low four: five symbols of
      // length 6 make 0x45.
      runs.push_back(
          static_cast<std::uint8_t>((run - 1) << 4 | static_cast<std::size_t>(lengths_[at] - 1)));
      at += run;
    }
    out.Put(static_cast<std::uint32_t>(runs.size() - 1), 8);
    for (const std::uint8_t run : runs) out.Put(run, 8);
  }

  void Put(BitOutput& out, std::uint32_t value) const {
    const int length = lengths_[value];
    out.PutCode(~codes_[value] & ((1u << length) - 1), length);
  }

 private:
  std::vector<int> lengths_;
  std::vector<std::uint32_t> codes_;
};

}  // namespace

Bytes Implode(std::span<const std::uint8_t> data, std::uint16_t flags) {
  const bool literal_tree = (flags & kImplodeLiteralTree) != 0;
  const int low_bits = (flags & kImplodeLargeWindow) != 0 ? 7 : 6;
  const std::uint32_t shortest = literal_tree ? 3 : 2;
  MatchFinder finder(data, std::size_t{64} << low_bits, shortest, shortest + kLongLength + 255);
  std::vector<Token> tokens;
  std::vector<std::uint64_t> literals(256);
  std::vector<std::uint64_t> lengths(64);
  std::vector<std::uint64_t> distances(64);
  for (std::size_t at = 0; at < data.size();) {
    finder.Pass(at);
    const Match match = finder.Find(at);
    if (match.distance == 0) {
      tokens.push_back({true, data[at], 0, 0});
      ++literals[data[at]];
      ++at;
      continue;
    }
    const Token copy{false, 0, static_cast<std::uint32_t>(match.distance - 1),
                     static_cast<std::uint32_t>(match.length) - shortest};
    tokens.push_back(copy);
    ++lengths[std::min(copy.length, kLongLength)];
    // At most 4095 >> 6 or 8191 >> 7, both 63, so the index stays inside the 64 counts.
    ++distances[copy.distance >> low_bits];
    at += match.length;
  }
  const Tree literal_code(literals);
  const Tree length_code(lengths);
  const Tree distance_code(distances);
  BitOutput out;
  if (literal_tree) literal_code.Store(out);
  length_code.Store(out);
  distance_code.Store(out);
  for (const Token& token : tokens) {
    if (token.literal) {
      out.Put(1, 1);
      if (literal_tree)
        literal_code.Put(out, token.byte);
      else
        out.Put(token.byte, 8);
      continue;
    }
    out.Put(0, 1);
    // With a 4 KB window and no literal tree, distance 100 and length 70 are held as 99 and 68:
    // low bits 35, distance symbol 1, length symbol 63, extra byte 5.
    out.Put(token.distance, low_bits);
    distance_code.Put(out, token.distance >> low_bits);
    length_code.Put(out, std::min(token.length, kLongLength));
    if (token.length >= kLongLength) out.Put(token.length - kLongLength, 8);
  }
  return out.Finish();
}

}  // namespace ruk::encoders

#include "tests/encoders/shrink_encoder.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ruk::encoders {
namespace {

constexpr std::uint32_t kControl = 256;
constexpr std::uint32_t kFirstFree = 257;
constexpr std::uint32_t kCodes = 1u << 13;
// Codes still free when a clear becomes due.
constexpr std::uint32_t kRoomBeforeFull = 256;

class Shrinker {
 public:
  explicit Shrinker(std::size_t clear_every) : clear_every_(clear_every) {}

  Bytes Run(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    std::uint32_t string = data[0];
    for (std::size_t at = 1; at < data.size(); ++at) {
      const std::uint8_t byte = data[at];
      const auto found = table_.find(Key(string, byte));
      if (found != table_.end()) {
        string = found->second;
        continue;
      }
      Emit(string);
      // A clear goes between a code and the one it will define, which the reader defines only
      // on the next code.
      if (ClearDue()) Clear(string);
      Define(string, byte);
      string = byte;
    }
    Emit(string);
    return out_.Finish();
  }

 private:
  static std::uint32_t Key(std::uint32_t prefix, std::uint8_t byte) { return prefix << 8 | byte; }

  bool ClearDue() const {
    return free_ >= kCodes - kRoomBeforeFull || (clear_every_ > 0 && since_clear_ >= clear_every_);
  }

  void Emit(std::uint32_t code) {
    while (code >= (1u << bits_)) {
      out_.Put(kControl, bits_);
      out_.Put(1, bits_);
      ++bits_;
    }
    out_.Put(code, bits_);
    ++since_clear_;
  }

  void Define(std::uint32_t prefix, std::uint8_t byte) {
    if (free_ == kCodes) return;
    prefix_[free_] = prefix;
    suffix_[free_] = byte;
    used_[free_] = true;
    table_[Key(prefix, byte)] = free_;
    NextFree(free_ + 1);
  }

  void NextFree(std::uint32_t from) {
    free_ = from;
    while (free_ < kCodes && used_[free_]) ++free_;
  }

  // Frees the codes no other code extends, unless `last`, the code just sent, is one of
  // them: the code it defines next would extend a freed code, which a later code may then
  // extend in turn, a loop. That clear waits for a later code; so that the table is not
  // full meanwhile (unzip takes no code while it is), clears are due a little before.
  void Clear(std::uint32_t last) {
    std::vector<bool> extended(kCodes, false);
    for (std::uint32_t code = kFirstFree; code < kCodes; ++code) {
      if (used_[code]) extended[prefix_[code]] = true;
    }
    if (last >= kFirstFree && !extended[last]) return;
    out_.Put(kControl, bits_);
    out_.Put(2, bits_);
    for (std::uint32_t code = kFirstFree; code < kCodes; ++code) {
      if (used_[code] && !extended[code]) {
        used_[code] = false;
        table_.erase(Key(prefix_[code], suffix_[code]));
      }
    }
    NextFree(kFirstFree);
    since_clear_ = 0;
  }

  std::size_t clear_every_;
  std::size_t since_clear_ = 0;
  BitOutput out_;
  int bits_ = 9;
  std::uint32_t free_ = kFirstFree;
  std::unordered_map<std::uint32_t, std::uint32_t> table_;
  std::array<std::uint32_t, kCodes> prefix_{};
  std::array<std::uint8_t, kCodes> suffix_{};
  std::array<bool, kCodes> used_{};
};

}  // namespace

Bytes Shrink(std::span<const std::uint8_t> data, std::size_t clear_every) {
  // The tables are large for a stack.
  const auto shrinker = std::make_unique<Shrinker>(clear_every);
  return shrinker->Run(data);
}

}  // namespace ruk::encoders

#pragma once

#include <cstdint>
#include <vector>

namespace ruk::encoders {

using Bytes = std::vector<std::uint8_t>;

// Bits packed least significant first, as the ZIP methods store them.
class BitOutput {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int bit = 0; bit < bits; ++bit) PutBit((value >> bit) & 1);
  }
  // A prefix code, sent from its most significant bit.
  void PutCode(std::uint32_t code, int bits) {
    for (int bit = bits - 1; bit >= 0; --bit) PutBit((code >> bit) & 1);
  }
  // The bytes, the last one padded with zeros.
  Bytes Finish() {
    if (count_ > 0) bytes_.push_back(pending_);
    pending_ = 0;
    count_ = 0;
    return bytes_;
  }

 private:
  void PutBit(std::uint32_t bit) {
    pending_ = static_cast<std::uint8_t>(pending_ | (bit << count_));
    if (++count_ == 8) {
      bytes_.push_back(pending_);
      pending_ = 0;
      count_ = 0;
    }
  }

  Bytes bytes_;
  std::uint8_t pending_ = 0;
  int count_ = 0;
};

}  // namespace ruk::encoders

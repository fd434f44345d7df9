/*
 * Keeps up to 64 bits in bits_, the earliest in the lowest place, fed from a byte buffer that is
 * refilled from the input.
 */
#include "tools/ziparchive/methods/bit_input.h"

#include <algorithm>
#include <cstring>

namespace ruk::tools::ziparchive::methods {

bool BitInput::FillBuffer() {
  if (input_ended_) return false;
  const std::ptrdiff_t got = input_.Read(buffer_);
  // Zero is the plain end of the input; a negative count or one larger than the buffer is an
  // error. Both are final, as input_ended_ stops further reads.
  if (got <= 0 || static_cast<std::size_t>(got) > buffer_.size()) {
    input_ended_ = true;
    read_error_ = got != 0;
    return false;
  }
  next_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

bool BitInput::Refill(int count) {
  // Whole bytes up to 56 bits at once while the buffer holds eight more.
  if (end_ - next_ >= 8) {
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i) word = (word << 8) | buffer_[next_ + static_cast<std::size_t>(i)];
    // As many whole bytes as leave at most 63 bits: with 10 held, 6 are taken, making 58.
    const int bytes = (63 - available_) >> 3;
    bits_ |= (word & (~std::uint64_t{0} >> (64 - 8 * bytes))) << available_;
    next_ += static_cast<std::size_t>(bytes);
    available_ += 8 * bytes;
    return available_ >= count;
  }
  // Near the buffer's end, byte by byte; 56 bits still leave room for one more.
  while (available_ <= 56) {
    if (next_ == end_ && !FillBuffer()) break;
    bits_ |= static_cast<std::uint64_t>(buffer_[next_++]) << available_;
    available_ += 8;
  }
  return available_ >= count;
}

std::size_t BitInput::ReadBytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  // Bytes already in bits_ come before those in the buffer. The position must be on a byte
  // boundary, or the odd bits stay behind while later bytes are copied.
  while (done < out.size() && available_ >= 8) {
    out[done++] = static_cast<std::uint8_t>(bits_);
    Drop(8);
  }
  while (done < out.size()) {
    if (next_ == end_ && !FillBuffer()) break;
    const std::size_t take = std::min(out.size() - done, end_ - next_);
    std::memcpy(out.data() + done, buffer_.data() + next_, take);
    next_ += take;
    done += take;
  }
  return done;
}

}  // namespace ruk::tools::ziparchive::methods

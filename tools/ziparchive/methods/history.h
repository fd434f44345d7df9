#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ruk::tools::ziparchive::methods {

// The last bytes written, for copies back by distance. Its size is a power of two fixed when
// made (or 0, where nothing is copied back); it starts as zeros, which is what a copy from
// before the start of the output yields.
class History {
 public:
  explicit History(std::size_t size)
      : bytes_(std::make_unique<std::uint8_t[]>(size)), mask_(size - 1) {}

  void Put(std::uint8_t byte) { bytes_[position_++ & mask_] = byte; }
  // Repeats count bytes from distance (1 to the size) back, into out and the history.
  void CopyInto(std::size_t distance, std::uint8_t* out, std::size_t count) {
    std::uint8_t* const bytes = bytes_.get();
    std::uint64_t from = position_ - distance;
    std::uint64_t to = position_;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t byte = bytes[from++ & mask_];
      bytes[to++ & mask_] = byte;
      out[i] = byte;
    }
    position_ = to;
  }
  // How many bytes were ever written.
  std::uint64_t written() const { return position_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t mask_;
  std::uint64_t position_ = 0;
};

}  // namespace ruk::tools::ziparchive::methods

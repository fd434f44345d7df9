#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace ruk::tools::ziparchive {

// Bytes about to be overwritten: growing it leaves the new bytes as they come, where a vector
// would first fill them with zeros that are written over at once.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t size) { Resize(size); }

  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // `size` bytes, the first ones kept up to the old size; the others uninitialised.
  void Resize(std::size_t size) {
    if (size > capacity_) {
      const std::size_t capacity = size > 2 * capacity_ ? size : 2 * capacity_;
      auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
      if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
      bytes_ = std::move(bytes);
      capacity_ = capacity;
    }
    size_ = size;
  }
  void Clear() { size_ = 0; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace ruk::tools::ziparchive

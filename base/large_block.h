#pragma once

#include <cstddef>
#include <cstdint>

namespace ruk::base {

// Memory for a large table read and written all over (a decoder's model): mapped unset, each
// page taken from the system when first touched, and in huge pages where the system grants
// them for the asking, so that a walk over it spends less of its time translating addresses.
class LargeBlock {
 public:
  LargeBlock() = default;
  ~LargeBlock() { Release(); }
  LargeBlock(const LargeBlock&) = delete;
  LargeBlock& operator=(const LargeBlock&) = delete;

  // Replaces the block by one of `bytes`; false (and no block) when the memory cannot be had.
  bool Allocate(std::size_t bytes);
  std::uint8_t* data() const { return data_; }

 private:
  void Release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ruk::base

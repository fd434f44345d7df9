#include "base/large_block.h"

#include <sys/mman.h>

namespace ruk::base {
namespace {

// The huge page of x86-64 and of most arm64 kernels; elsewhere the alignment costs nothing
// but the spare mapping, given back at once.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

bool LargeBlock::Allocate(std::size_t bytes) {
  Release();
  if (bytes == 0) return false;
  // Huge pages cover only aligned stretches: a block of one or more of them is placed on
  // that boundary, the spare mapping around it unmapped.
  const bool huge = bytes >= kHugePage;
  const std::size_t mapped = huge ? bytes + kHugePage : bytes;
  void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return false;
  auto* start = static_cast<std::uint8_t*>(at);
  if (huge) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    if (head != 0) ::munmap(start, head);
    const std::size_t tail = mapped - head - bytes;
    if (tail != 0) ::munmap(start + head + bytes, tail);
    start += head;
    // Only advice: without huge pages the block works the same.
    ::madvise(start, bytes, MADV_HUGEPAGE);
  }
  data_ = start;
  size_ = bytes;
  return true;
}

void LargeBlock::Release() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ruk::base

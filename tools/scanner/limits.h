#pragma once

#include <cstdint>

// The scan limits, set explicitly on the engine (and checked before a file goes to a
// daemon, whose own settings are not known here).
namespace ruk::tools::scanner::limits {

inline constexpr std::uint64_t kMaxFileBytes = 100ULL << 20;
inline constexpr std::uint64_t kMaxScanBytes = 400ULL << 20;
inline constexpr std::uint32_t kMaxRecursion = 17;  // as clamd and clamscan
inline constexpr std::uint32_t kMaxFiles = 10000;
inline constexpr std::uint32_t kMaxScanMilliseconds = 120000;

}  // namespace ruk::tools::scanner::limits

#pragma once

#include <cstdint>
#include <memory>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// The most memory one entry's decoder may hold for its dictionary, window or model: 256 MiB.
// A stream asking for more is refused (kDictionaryTooLarge) before anything is allocated.
inline constexpr std::uint64_t kMemoryCap = std::uint64_t{256} << 20;

// Whether this folder decodes `method`: shrink (1), reduce (2-5), implode (6), deflate64 (9),
// LZMA (14), Zstandard (93), XZ (95) and PPMd (98); libzip decodes stored, deflate and bzip2
// itself.
bool DecodesMethod(std::uint16_t method);

// The decoder of the entry's method over its raw stream, or null when DecodesMethod is false
// (or the library that decodes it, liblzma or libzstd, cannot be loaded).
// `input` must outlive it.
std::unique_ptr<Decoder> MakeDecoder(RawInput& input, const EntryParameters& entry,
                                     std::uint64_t memory_cap = kMemoryCap);

}  // namespace ruk::tools::ziparchive::methods

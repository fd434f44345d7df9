#pragma once

#include <cstdint>
#include <memory>

#include "tools/ziparchive/methods/decoder.h"

namespace ruk::tools::ziparchive::methods {

// The decoders over packaged libraries. Each refuses a stream whose dictionary, window or
// model would need more than `memory_cap` bytes.

// LZMA (14): the entry's 4-byte header (version, size of the properties) and 5 properties,
// then the LZMA data; with general-purpose bit 1 an end marker may follow the declared size.
std::unique_ptr<Decoder> MakeLzmaDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap);
// XZ (95): one .xz stream.
std::unique_ptr<Decoder> MakeXzDecoder(RawInput& input, const EntryParameters& entry,
                                       std::uint64_t memory_cap);
// Zstandard (93): one or more frames.
std::unique_ptr<Decoder> MakeZstdDecoder(RawInput& input, const EntryParameters& entry,
                                         std::uint64_t memory_cap);

}  // namespace ruk::tools::ziparchive::methods

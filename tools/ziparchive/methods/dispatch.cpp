/*
 * Maps an entry's method number to the decoder that handles it. DecodesMethod answers whether
 * there is one and MakeDecoder builds it, giving null for other numbers. Their case lists must
 * stay the same, or a method reported as decodable could come back as null.
 */
#include "tools/ziparchive/methods/dispatch.h"

#include "tools/ziparchive/methods/library_decoders.h"

namespace ruk::tools::ziparchive::methods {
namespace {

enum Method : std::uint16_t {
  kShrink = 1,
  kReduceFirst = 2,  // factors 1 to 4
  kReduceLast = 5,
  kImplode = 6,
  kDeflate64 = 9,
  kLzma = 14,
  kZstd = 93,
  kXz = 95,
  kPpmd = 98,
};

}  // namespace

bool DecodesMethod(std::uint16_t method) {
  switch (method) {
    case kShrink:
    case kReduceFirst:
    // The reduce methods between the first and the last have no names of their own, so 3 and 4 are
    // written as offsets.
    case kReduceFirst + 1:
    case kReduceFirst + 2:
    case kReduceLast:
    case kImplode:
    case kDeflate64:
    case kLzma:
    case kZstd:
    case kXz:
    case kPpmd:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<Decoder> MakeDecoder(RawInput& input, const EntryParameters& entry,
                                     std::uint64_t memory_cap) {
  switch (entry.method) {
    case kShrink:
      return MakeShrinkDecoder(input, entry);
    case kReduceFirst:
    case kReduceFirst + 1:
    case kReduceFirst + 2:
    case kReduceLast:
      return MakeReduceDecoder(input, entry);
    case kImplode:
      return MakeImplodeDecoder(input, entry);
    case kDeflate64:
      return MakeDeflate64Decoder(input, entry);
    case kLzma:
      // From here on the makers take memory_cap; those above are given no cap.
      return MakeLzmaDecoder(input, entry, memory_cap);
    case kZstd:
      return MakeZstdDecoder(input, entry, memory_cap);
    case kXz:
      return MakeXzDecoder(input, entry, memory_cap);
    case kPpmd:
      return MakePpmdDecoder(input, entry, memory_cap);
    default:
      return nullptr;
  }
}

}  // namespace ruk::tools::ziparchive::methods

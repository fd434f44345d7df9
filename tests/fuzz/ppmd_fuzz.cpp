// Fuzz target for the PPMd decoder over raw streams: see method_fuzz.h. The model's memory is
// capped at 16 MiB, so that a long run stays small; larger models are refused before use.
#include "tests/fuzz/method_fuzz.h"

namespace {

namespace methods = ruk::tools::ziparchive::methods;

constexpr std::uint64_t kFuzzMemoryCap = std::uint64_t{16} << 20;

std::unique_ptr<methods::Decoder> MakeCapped(methods::RawInput& input,
                                             const methods::EntryParameters& entry) {
  return methods::MakePpmdDecoder(input, entry, kFuzzMemoryCap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ruk::fuzz::FuzzDecoder(MakeCapped, 98, data, size);
}

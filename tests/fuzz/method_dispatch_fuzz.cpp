// Fuzz target for the decoders by method, as the unarchiver picks them: byte 0 picks the
// method, the rest is the decoder targets' input (variant and flags, declared size, read and
// room sizes, raw stream) with the same checks, under a memory cap small enough for a long
// run.
#include <array>

#include "tests/fuzz/method_fuzz.h"
#include "tools/ziparchive/methods/dispatch.h"

namespace {

namespace methods = ruk::tools::ziparchive::methods;

constexpr std::array<std::uint16_t, 11> kMethods = {1, 2, 3, 4, 5, 6, 9, 14, 93, 95, 98};
constexpr std::uint64_t kFuzzMemoryCap = std::uint64_t{16} << 20;

std::unique_ptr<methods::Decoder> MakeCapped(methods::RawInput& input,
                                             const methods::EntryParameters& entry) {
  auto decoder = methods::MakeDecoder(input, entry, kFuzzMemoryCap);
  ruk::fuzz::Check(decoder != nullptr, "every listed method has a decoder");
  return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  return ruk::fuzz::FuzzDecoder(MakeCapped, kMethods[data[0] % kMethods.size()], data + 1,
                                size - 1);
}

// Fuzz target for the reduce decoder over raw streams: see method_fuzz.h.
#include "tests/fuzz/method_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ruk::fuzz::FuzzDecoder(ruk::tools::ziparchive::methods::MakeReduceDecoder, 5, data, size);
}

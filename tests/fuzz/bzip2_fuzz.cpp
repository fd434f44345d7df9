// Fuzz target for the bzip2 decoder over raw streams, its blocks on two helper threads: see
// method_fuzz.h.
#include "tests/fuzz/method_fuzz.h"
#include "tools/ziparchive/methods/bzip2_decoder.h"

namespace {

std::unique_ptr<ruk::tools::ziparchive::methods::Decoder> MakeShared(
    ruk::tools::ziparchive::methods::RawInput& input,
    const ruk::tools::ziparchive::methods::EntryParameters& entry) {
  ruk::tools::ziparchive::methods::Bzip2Sharing sharing;
  sharing.helpers = 2;
  auto decoder = ruk::tools::ziparchive::methods::MakeBzip2Decoder(input, entry, sharing);
  ruk::fuzz::Check(decoder != nullptr, "libbz2 loads");
  return decoder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return ruk::fuzz::FuzzDecoder(MakeShared, 12, data, size);
}

// Fuzz target of the hand-written decoders against the test encoders: the input after a
// small header is encoded as shrink, reduce or implode and must come back byte for byte,
// through any read size and room. Byte 0 picks the method and its variant (shrink with or
// without frequent clearing, reduce's factor, implode's window and literal tree), byte 1 the
// read size, byte 2 the room.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/encoders/implode_encoder.h"
#include "tests/encoders/reduce_encoder.h"
#include "tests/encoders/shrink_encoder.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/method_fuzz.h"
#include "tools/ziparchive/methods/decoder.h"

namespace {

namespace methods = ruk::tools::ziparchive::methods;
namespace encoders = ruk::encoders;

struct Encoded {
  ruk::fuzz::Factory factory;
  methods::EntryParameters entry;
  encoders::Bytes raw;
};

Encoded Encode(std::uint8_t variant, std::span<const std::uint8_t> data) {
  Encoded encoded{};
  const unsigned pick = variant % 10u;
  if (pick < 2) {
    encoded.factory = methods::MakeShrinkDecoder;
    encoded.entry.method = 1;
    encoded.raw = encoders::Shrink(data, pick == 1 ? 1 + variant / 10u : 0);
  } else if (pick < 6) {
    encoded.factory = methods::MakeReduceDecoder;
    encoded.entry.method = static_cast<std::uint16_t>(pick);
    encoded.raw = encoders::Reduce(data, static_cast<int>(pick) - 1);
  } else {
    const auto flags = static_cast<std::uint16_t>((pick - 6) << 1);  // bits 1 and 2
    encoded.factory = methods::MakeImplodeDecoder;
    encoded.entry.method = 6;
    encoded.entry.flags = flags;
    encoded.raw = encoders::Implode(data, flags);
  }
  encoded.entry.uncompressed_size = data.size();
  encoded.entry.compressed_size = encoded.raw.size();
  return encoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ruk::fuzz::Check;
  constexpr std::size_t kHeader = 3;
  if (size < kHeader) return 0;
  const std::span<const std::uint8_t> bytes(data + kHeader, size - kHeader);
  const Encoded encoded = Encode(data[0], bytes);
  ruk::fuzz::FuzzInput input(encoded.raw, std::size_t{data[1]} + 1);
  const auto decoder = encoded.factory(input, encoded.entry);
  std::vector<std::uint8_t> room(std::size_t{data[2]} * 16 + 1);
  std::vector<std::uint8_t> decoded;
  methods::DecodeStatus status = methods::DecodeStatus::kMore;
  while (status == methods::DecodeStatus::kMore) {
    std::size_t produced = 0;
    status = decoder->Decode(room, &produced);
    Check(produced <= room.size(), "never more than the room");
    decoded.insert(decoded.end(), room.begin(),
                   room.begin() + static_cast<std::ptrdiff_t>(produced));
    Check(status != methods::DecodeStatus::kMore || produced > 0, "kMore always writes");
  }
  Check(status == methods::DecodeStatus::kEnd, "an encoded stream decodes to its end");
  Check(decoded.size() == bytes.size() && std::equal(decoded.begin(), decoded.end(), bytes.begin()),
        "the bytes come back as they were encoded");
  return 0;
}

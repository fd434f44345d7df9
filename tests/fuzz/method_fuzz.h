#pragma once

// The common driver of the decoder fuzz targets. The input is a small header, then the raw
// stream: byte 0 picks the variant (general-purpose flags, reduce factor), bytes 1-3 the
// declared size (at most 1 MiB), byte 4 the read size and byte 5 the room for output. Every
// decoder must stay within the declared size and its input, write something on every kMore,
// and stay ended once ended.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/ziparchive/methods/decoder.h"

namespace ruk::fuzz {

using tools::ziparchive::methods::DecodeStatus;
using tools::ziparchive::methods::EntryParameters;

class FuzzInput : public tools::ziparchive::methods::RawInput {
 public:
  FuzzInput(std::span<const std::uint8_t> bytes, std::size_t chunk)
      : bytes_(bytes), chunk_(chunk) {}
  std::ptrdiff_t Read(std::span<std::uint8_t> out) override {
    const std::size_t take = std::min({out.size(), chunk_, bytes_.size() - at_});
    if (take > 0) std::memcpy(out.data(), bytes_.data() + at_, take);
    at_ += take;
    return static_cast<std::ptrdiff_t>(take);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

using Factory = std::unique_ptr<tools::ziparchive::methods::Decoder> (*)(
    tools::ziparchive::methods::RawInput&, const EntryParameters&);

inline int FuzzDecoder(Factory factory, std::uint16_t method, const std::uint8_t* data,
                       std::size_t size) {
  constexpr std::size_t kHeader = 6;
  if (size < kHeader) return 0;
  EntryParameters entry;
  entry.method = method;
  if (method >= 2 && method <= 5) entry.method = static_cast<std::uint16_t>(2 + data[0] % 4);
  entry.flags = data[0];
  entry.uncompressed_size =
      (std::uint64_t{data[1]} | std::uint64_t{data[2]} << 8 | std::uint64_t{data[3]} << 16) &
      0xfffff;
  entry.compressed_size = size - kHeader;
  const std::size_t read_size = std::size_t{data[4]} + 1;
  const std::size_t room_size = std::size_t{data[5]} * 64 + 1;
  FuzzInput input(std::span(data + kHeader, size - kHeader), read_size);
  const auto decoder = factory(input, entry);
  std::vector<std::uint8_t> room(room_size);
  std::uint64_t total = 0;
  DecodeStatus status = DecodeStatus::kMore;
  while (status == DecodeStatus::kMore) {
    std::size_t produced = 0;
    status = decoder->Decode(room, &produced);
    Check(produced <= room.size(), "never more than the room");
    total += produced;
    Check(total <= entry.uncompressed_size, "never more than the declared size");
    Check(status != DecodeStatus::kMore || produced > 0, "kMore always writes");
  }
  Check(status != DecodeStatus::kReadError, "no read error from a readable input");
  std::size_t produced = 0;
  Check(decoder->Decode(room, &produced) == status && produced == 0, "ended stays ended");
  return 0;
}

}  // namespace ruk::fuzz

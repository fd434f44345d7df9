#pragma once

#include <string>

#include "tests/methods/method_stream.h"

namespace ruk::methods_test {

// Appends `length` bytes copied from `distance` back, zeros where that is before the start.
void AppendCopy(Bytes& out, std::size_t distance, std::size_t length);
Bytes BytesOf(const std::string& text);
// What Info-ZIP's unzip writes for a one-entry archive around `raw`, or why it failed.
struct PeerOutput {
  bool ok = false;
  std::string detail;
  Bytes bytes;
};
PeerOutput UnzipOf(const EntryParameters& entry, std::uint32_t crc,
                   std::span<const std::uint8_t> raw);

}  // namespace ruk::methods_test

/*
 * Support for streams written by hand: one helper grows the expected bytes as a copy symbol would,
 * another has unzip extract the same raw stream from a one-entry archive as an independent
 * reading.
 */
#include "tests/methods/made_streams.h"

#include "tests/tools/tool_run.h"

namespace ruk::methods_test {

void AppendCopy(Bytes& out, std::size_t distance, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // The size is taken anew for each byte, so a copy may overlap itself: distance 1 and length 3
    // after "x" give "xxxx".
    out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
  }
}

Bytes BytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

PeerOutput UnzipOf(const EntryParameters& entry, std::uint32_t crc,
                   std::span<const std::uint8_t> raw) {
  const tools_test::TempDir dir;
  const Bytes archive = ArchiveOf("MADE.BIN", entry, crc, raw);
  tools_test::WriteFile(dir / "made.zip", std::string(archive.begin(), archive.end()));
  const auto run = tools_test::Shell("unzip -p made.zip MADE.BIN > made.out", dir.path());
  PeerOutput peer;
  peer.ok = run.status == 0;
  peer.detail = run.output;
  const std::string bytes = tools_test::ReadFile(dir / "made.out");
  peer.bytes.assign(bytes.begin(), bytes.end());
  return peer;
}

}  // namespace ruk::methods_test

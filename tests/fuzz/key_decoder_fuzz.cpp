// Fuzz target for the terminal key decoder. The input's first byte chooses whether a cursor
// report is expected, the second how many split points follow; the rest is what the terminal
// typed. However the bytes are split between reads, the decoder gives the same keys as for
// one read, and every key is one byte or 00h and a scan code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using ruk::fuzz::Check;
using ruk::host::terminal::KeyDecoder;

struct Decoded {
  std::deque<std::string> keys;
  std::optional<ruk::host::terminal::CursorReport> report;
};

// Feeds `bytes` in the pieces between `cuts` (sorted offsets), then ends the burst.
Decoded Decode(std::string_view bytes, const std::vector<std::size_t>& cuts, bool expect_report) {
  KeyDecoder decoder;
  decoder.ExpectCursorReport(expect_report);
  Decoded out;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    decoder.Feed(bytes.substr(from, cut - from), out.keys);
    from = cut;
  }
  decoder.Feed(bytes.substr(from), out.keys);
  decoder.EndOfBurst(out.keys);
  Check(!decoder.Holding(), "nothing is held after the end of a burst");
  out.report = decoder.Report();
  return out;
}

bool SameReport(const Decoded& a, const Decoded& b) {
  if (a.report.has_value() != b.report.has_value()) return false;
  return !a.report || (a.report->row == b.report->row && a.report->column == b.report->column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool expect_report = (data[0] & 1) != 0;
  const std::size_t split_count = std::min<std::size_t>(data[1] % 16, size - 2);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2 + split_count),
                               size - 2 - split_count);
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < split_count; ++i) {
    cuts.push_back(bytes.empty() ? 0 : data[2 + i] * (bytes.size() + 1) / 256);
  }
  std::sort(cuts.begin(), cuts.end());

  const Decoded split = Decode(bytes, cuts, expect_report);
  for (const std::string& key : split.keys) {
    Check(key.size() == 1 || (key.size() == 2 && key[0] == '\0'),
          "a key is one byte, or 00h and a scan code");
    // Line feed is Enter, Delete is Backspace, and a lone 00h would be half a key.
    Check(key.size() != 1 || (key[0] != '\n' && key[0] != '\x7f' && key[0] != '\0'),
          "no one-byte key is 0Ah, 7Fh or 00h");
  }
  const Decoded whole = Decode(bytes, {}, expect_report);
  Check(whole.keys == split.keys, "split reads give the keys of one read");
  Check(SameReport(whole, split), "split reads give the cursor report of one read");
  return 0;
}

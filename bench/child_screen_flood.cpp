// A child's flood of output through the terminal into the cell buffer, fed to a ChildScreen
// over the console's buffer in 64 KB reads as the runner takes them: 200,000 lines of text
// (about 5 MB), and 5 MB of "y" lines as `yes` writes them (a scroll every three bytes).
// Prints the median rate of each (target: at least 100,000 lines a second in an optimised
// build, so that the program never becomes the bottleneck of a tool that writes as fast as
// it can).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/runner/child_screen.h"
#include "tests/support/fake_host.h"

namespace {

constexpr int kRuns = 5;

// Lines a second for `output` of `lines` lines, whose last line is `last`; -1 when the
// screen is wrong afterwards.
double MedianRate(const std::string& output, int lines, const std::string& last) {
  std::vector<double> rates;
  for (int run = 0; run < kRuns; ++run) {
    ruk::testing::FakeHost host;
    ruk::host::runner::ChildScreen screen(host.console);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < output.size(); at += 65536) {
      screen.Feed(std::string_view(output).substr(at, 65536));
    }
    screen.Finish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    rates.push_back(lines / took.count());
    if (host.Row(24) != last) return -1;
  }
  std::sort(rates.begin(), rates.end());
  return rates[kRuns / 2];
}

}  // namespace

int main() {
  constexpr int kTextLines = 200000;
  std::string text;
  for (int i = 1; i <= kTextLines; ++i) text += "line " + std::to_string(i) + " of the flood\r\n";
  constexpr int kYesLines = 5 * 1024 * 1024 / 3;
  std::string yes;
  for (int i = 0; i < kYesLines; ++i) yes += "y\r\n";

  const double text_rate =
      MedianRate(text, kTextLines, "line " + std::to_string(kTextLines) + " of the flood");
  const double yes_rate = MedianRate(yes, kYesLines, "y");
  if (text_rate < 0 || yes_rate < 0) {
    std::printf("wrong screen after the flood\n");
    return 1;
  }
  std::printf(
      "child output: %.0f lines/s of text, %.0f lines/s of \"y\" (medians of %d runs, "
      "%.1f MB each)\n",
      text_rate, yes_rate, kRuns, static_cast<double>(text.size()) / 1e6);
  return 0;
}

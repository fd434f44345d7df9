// A child's flood of output through the terminal into the cell buffer: 200,000 scrolling
// lines (about 5 MB) fed to a ChildScreen over the console's buffer, in 64 KB reads as
// the runner takes them. Prints the median rate (target: at least 100,000 lines a second
// in an optimised build, so that the program never becomes the bottleneck of a tool that
// writes as fast as it can).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/runner/child_screen.h"
#include "tests/support/fake_host.h"

namespace {

constexpr int kLines = 200000;
constexpr int kRuns = 5;

}  // namespace

int main() {
  std::string output;
  for (int i = 1; i <= kLines; ++i) output += "line " + std::to_string(i) + " of the flood\r\n";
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
    rates.push_back(kLines / took.count());
    if (host.Row(24) != "line " + std::to_string(kLines) + " of the flood") {
      std::printf("wrong screen after the flood\n");
      return 1;
    }
  }
  std::sort(rates.begin(), rates.end());
  std::printf("child output: %.0f lines/s (median of %d runs, %.1f MB each)\n", rates[kRuns / 2],
              kRuns, static_cast<double>(output.size()) / 1e6);
  return 0;
}

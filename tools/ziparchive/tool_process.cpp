/*
 * Sets up a command-line process's output and time zone, and prints its usage text.
 */
#include "tools/ziparchive/tool_process.h"

#include <cstdio>
#include <cstdlib>

namespace ruk::tools::ziparchive {

void PrepareToolProcess() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  setenv("TZ", ":/etc/localtime", 0);
}

int Usage(std::string_view tool, std::string_view usage, std::string_view problem) {
  if (!problem.empty()) {
    // A string_view need not end in a null byte, so the lengths go along as precisions.
    std::printf("%.*s: %.*s\n", static_cast<int>(tool.size()), tool.data(),
                static_cast<int>(problem.size()), problem.data());
  }
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  return problem.empty() ? 0 : 2;
}

}  // namespace ruk::tools::ziparchive

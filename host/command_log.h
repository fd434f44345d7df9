#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_runner.h"

namespace ruk::host {

// What one command line came to, for a log: the lines its program wrote (standard output
// where the line does not redirect it, and standard error), or the runner's own message
// about the line, and the result.
struct CommandOutput {
  std::string_view command_line;
  std::vector<std::string> lines;
  RunResult result;
};
using OutputSink = std::function<void(const CommandOutput&)>;

}  // namespace ruk::host

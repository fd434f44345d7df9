#pragma once

#include <string_view>

// What the archiver and the unarchiver do alike as programs.
namespace ruk::tools::ziparchive {

// Line-buffered standard output (messages reach the screen as they come) and TZ pinned to
// the system's zone when unset, since the C library otherwise reads /etc/localtime again
// for every entry's time.
void PrepareToolProcess();

// Writes "TOOL: problem" (when there is one) and the usage text to standard output; the
// exit status: 0 for a plain --help, 2 for a problem.
int Usage(std::string_view tool, std::string_view usage, std::string_view problem);

}  // namespace ruk::tools::ziparchive

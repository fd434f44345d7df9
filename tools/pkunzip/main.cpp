// PKUNZIP: extracts every entry of an archive into a directory, never outside it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/escaped_exception.h"
#include "tools/ziparchive/extract.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/tool_arguments.h"
#include "tools/ziparchive/tool_process.h"

int main(int argc, char** argv) {
  namespace zip = ruk::tools::ziparchive;
  zip::PrepareToolProcess();
  const auto parsed =
      zip::ParseUnarchiverArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.run) return zip::Usage("PKUNZIP", zip::kUnarchiverUsage, parsed.problem);
  const zip::UnarchiverRun& run = *parsed.run;
  bool ok = false;
  try {
    ok = zip::Extract(run.archive, run.directory, run.options,
                      [](const std::string& line) { std::printf("PKUNZIP: %s\n", line.c_str()); });
  } catch (...) {
    // The file being written when it escaped is removed on the way out, as on any failure.
    std::printf("PKUNZIP: %s: internal error: %s, not every entry was extracted\n",
                zip::ShownName(run.archive).c_str(),
                ruk::base::EscapedExceptionWords(std::current_exception()).c_str());
    return 1;
  }
  if (!ok) {
    std::printf("PKUNZIP: %s: not every entry was extracted\n",
                zip::ShownName(run.archive).c_str());
    return 1;
  }
  if (!run.options.quiet)
    std::printf("PKUNZIP: %s: extracted\n", zip::ShownName(run.archive).c_str());
  return 0;
}

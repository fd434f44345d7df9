// PKZIP: stamps an archive with files (-!a) or sets its comment from standard input (-z).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/comment_input.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/tool_arguments.h"
#include "tools/ziparchive/tool_process.h"

int main(int argc, char** argv) {
  namespace zip = ruk::tools::ziparchive;
  zip::PrepareToolProcess();
  const auto parsed = zip::ParseArchiverArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.run) return zip::Usage("PKZIP", zip::kArchiverUsage, parsed.problem);
  const zip::ArchiverRun& run = *parsed.run;
  // For messages only: the operations below get run.archive itself.
  const std::string shown = zip::ShownName(run.archive);
  if (run.operation == zip::ArchiverRun::Operation::kAdd) {
    // An empty string means success here and for SetComment; otherwise it is the reason shown,
    // with status 1. Adding returns from this branch, so standard input is not read for it.
    const std::string failure = zip::AddFiles(run.archive, run.files);
    if (!failure.empty()) {
      std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
      return 1;
    }
    std::printf("PKZIP: %s: %zu file(s) added\n", shown.c_str(), run.files.size());
    return 0;
  }
  std::string failure;
  const auto comment = zip::ReadComment(STDIN_FILENO, &failure);
  // No value is a failed read, unlike an empty comment, which goes on to SetComment and is
  // reported as cleared. Reading comes first, so a failure here ends the run before the archive is
  // touched.
  if (!comment) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
    return 1;
  }
  failure = zip::SetComment(run.archive, *comment);
  if (!failure.empty()) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
    return 1;
  }
  std::printf(comment->empty() ? "PKZIP: %s: comment cleared\n" : "PKZIP: %s: comment set\n",
              shown.c_str());
  return 0;
}

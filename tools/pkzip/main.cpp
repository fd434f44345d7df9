// PKZIP: stamps an archive with files (-!a) or sets its comment from standard input (-z).
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "base/escaped_exception.h"
#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/comment_input.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/tool_arguments.h"
#include "tools/ziparchive/tool_process.h"

namespace {

namespace zip = ruk::tools::ziparchive;

// Returns the process exit status: 0 once the archive is updated, 1 after printing why not.
// `shown` goes only into messages; the calls take run.archive itself.
int Run(const zip::ArchiverRun& run, const std::string& shown) {
  if (run.operation == zip::ArchiverRun::Operation::kAdd) {
    const ruk::base::Result<void> added = zip::AddFiles(run.archive, run.files);
    if (!added) {
      std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), added.failure().words.c_str());
      return 1;
    }
    // AddFiles returns no count, so the number printed is that of the files named in the run.
    std::printf("PKZIP: %s: %zu file(s) added\n", shown.c_str(), run.files.size());
    return 0;
  }
  // Read before SetComment is called, so a failed read returns with the archive not yet touched.
  const ruk::base::Result<std::string> comment = zip::ReadComment(STDIN_FILENO);
  if (!comment) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), comment.failure().words.c_str());
    return 1;
  }
  const ruk::base::Result<void> set = zip::SetComment(run.archive, *comment);
  if (!set) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), set.failure().words.c_str());
    return 1;
  }
  // Empty input is no failure: it is passed to SetComment like other text, and only the message
  // differs. Both formats take the same single %s.
  std::printf(comment->empty() ? "PKZIP: %s: comment cleared\n" : "PKZIP: %s: comment set\n",
              shown.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  zip::PrepareToolProcess();
  const auto parsed = zip::ParseArchiverArguments(std::vector<std::string>(argv + 1, argv + argc));
  // Without a run, Usage's result is the exit status; past this line parsed.run can be
  // dereferenced.
  if (!parsed.run) return zip::Usage("PKZIP", zip::kArchiverUsage, parsed.problem);
  // Declared outside the try because the handler prints it too.
  const std::string shown = zip::ShownName(parsed.run->archive);
  try {
    return Run(*parsed.run, shown);
  } catch (...) {
    // A new copy begun is removed on the way out: the archive is as it was.
    std::printf("PKZIP: %s not changed: internal error: %s\n", shown.c_str(),
                ruk::base::EscapedExceptionWords(std::current_exception()).c_str());
    return 1;
  }
}

// What a refused change or target directory tells: the words the tools print and the errno
// behind them, carried together.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "base/result.h"
#include "tests/tools/tool_run.h"
#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/target_directory.h"

namespace ruk::tools_test {
namespace {

using tools::ziparchive::ShownName;

// One refused call and what its failure must hold. The call and the expected words are functions
// of the directory because the table is built before the test makes its temporary directory, so no
// path is known yet.
struct Case {
  const char* label;
  // Done in a directory holding A.ZIP (an archive of one file), a.txt, a link to it and a
  // plain file NOT.DIR; `at` is that directory with a slash.
  std::function<base::Result<void>(const std::string& at)> run;
  // Compared exactly, so 0 states that the refusal carries no errno, as when the archive path is a
  // directory or the file is not a ZIP archive.
  int errno_value;
  std::function<std::string(const std::string& at)> words;
};

const Case kCases[] = {
    {"added file missing",
     [](const std::string& at) { return tools::ziparchive::AddFiles(at + "A.ZIP", {at + "no"}); },
     ENOENT,
     [](const std::string& at) { return ShownName(at + "no") + ": No such file or directory"; }},
    {"added file a link",
     [](const std::string& at) { return tools::ziparchive::AddFiles(at + "A.ZIP", {at + "link"}); },
     ELOOP,
     [](const std::string& at) {
       // The words name the link itself rather than use the system's text for ELOOP, so both have
       // to be checked.
       return ShownName(at + "link") + ": a symbolic link, not a regular file";
     }},
    {"archive missing",
     [](const std::string& at) { return tools::ziparchive::SetComment(at + "NO.ZIP", "c"); },
     ENOENT,
     [](const std::string&) { return std::string("no such file: No such file or directory"); }},
    {"archive a directory",
     [](const std::string& at) { return tools::ziparchive::SetComment(at, "c"); }, 0,
     [](const std::string&) { return std::string("not a file name"); }},
    {"archive not an archive",
     [](const std::string& at) { return tools::ziparchive::SetComment(at + "NOT.DIR", "c"); }, 0,
     [](const std::string&) { return std::string("not a ZIP archive"); }},
    {"target through a file",
     [](const std::string& at) -> base::Result<void> {
       // The path goes one level below a plain file, and the expected words name NOT.DIR, the part
       // that stops the walk, without the "/x".
       base::Result<base::UniqueFd> opened =
           tools::ziparchive::OpenTargetDirectory(at + "NOT.DIR/x");
       // The cases share one result type, so the failure is moved out of the descriptor's result.
       // An open that succeeded would return an empty success and fail the test.
       if (!opened) return std::move(opened).failure();
       return {};
     },
     ENOTDIR,
     [](const std::string& at) { return at + "NOT.DIR: not a directory (or a symbolic link)"; }},
};

TEST(ArchiveFailure, TellsTheWordsAndTheErrnoBehindThem) {
  TempDir dir;
  WriteFile(dir / "a.txt", "text\n");
  WriteFile(dir / "NOT.DIR", "not an archive, not a directory\n");
  // The link's target exists, so the refusal comes from the link and not from a missing file.
  std::filesystem::create_symlink(dir / "a.txt", dir / "link");
  // A.ZIP does not exist before this call, which creates it. The cases that add to it need it in
  // place.
  ASSERT_TRUE(tools::ziparchive::AddFiles(dir / "A.ZIP", {dir / "a.txt"}).ok());
  const std::string at = dir.path() + "/";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    const base::Result<void> done = c.run(at);
    // Stops the test when a call succeeds, since there would be no failure to read below.
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.failure().errno_value, c.errno_value);
    EXPECT_EQ(done.failure().words, c.words(at));
  }
}

}  // namespace
}  // namespace ruk::tools_test

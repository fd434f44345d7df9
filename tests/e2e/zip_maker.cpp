/*
 * Writes the given files into a fresh directory beside the session's work directory, then has the
 * zip program pack that directory into an archive in the work directory.
 */
#include "tests/e2e/zip_maker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/process.h"

namespace ruk::e2e {

void MakeZip(const TmuxSession& session, const std::string& name,
             const std::map<std::string, std::string>& files, const std::string& comment) {
  namespace fs = std::filesystem;
  static int made = 0;  // each archive's content in a directory of its own
  const fs::path content = session.MakeDirectory("content-" + std::to_string(made++));
  for (const auto& [path, bytes] : files) {
    if (path.back() == '/') {
      fs::create_directories(content / path);
      continue;
    }
    fs::create_directories((content / path).parent_path());
    std::ofstream(content / path, std::ios::binary) << bytes;
  }
  const std::string target = (session.WorkDirectory() / name).string();
  // The cd keeps the content directory's own path out of the stored names. A failed assertion
  // returns from MakeZip alone; the calling test goes on.
  ASSERT_EQ(RunProcess({"sh", "-c",
                        "cd " + ShellQuote(content.string()) + " && zip -qr " + ShellQuote(target) +
                            " ."}),
            0);
  if (!comment.empty()) {
    // zip -z reads the comment from standard input.
    ASSERT_EQ(RunProcess({"sh", "-c",
                          "printf %s " + ShellQuote(comment) + " | zip -qz " + ShellQuote(target)}),
              0);
  }
}

}  // namespace ruk::e2e

#pragma once

#include <string>
#include <vector>

namespace ruk::tools_test {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string output;
};

// Runs `argv` in `directory` with `input` on standard input; output and errors together.
// A program named without a '/' is looked up in PATH. A run that has not ended after a
// generous deadline is killed and reported as status -1.
RunResult RunTool(const std::vector<std::string>& argv, const std::string& directory,
                  const std::string& input = "");
// Runs a shell command line of the test itself (zip, unzip, python3), in `directory`. A path
// in it is a word of testing::ShellQuote (tests/support/shell_word.h); a single program
// goes through RunTool instead.
RunResult Shell(const std::string& command, const std::string& directory);
// The command line of the tests' archive maker and checker (zip_check.py) with `arguments`,
// for RunTool.
std::vector<std::string> ZipCheck(const std::vector<std::string>& arguments);
// Runs a shell line in which `$CHECK ARGUMENTS` runs that maker and checker.
RunResult ShellWithCheck(const std::string& command, const std::string& directory);

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Every name below `path`, relative to it, sorted; directories end with '/'.
std::vector<std::string> TreeOf(const std::string& path);

}  // namespace ruk::tools_test

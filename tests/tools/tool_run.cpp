/*
 * Runs other programs for the tests, gathers what they print, and handles the scratch directories
 * and files they work on. Shell passes its line to RunTool as an sh command, and ShellWithCheck
 * goes through Shell with a function defined ahead of the line. RunTool forks: RunChild turns the
 * child into the tool, while the parent feeds and drains two pipes in one poll loop until the
 * output ends, then StatusOf folds the wait status into one number.
 */
#include "tests/tools/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/shell_word.h"

namespace ruk::tools_test {

namespace {

// In the child: the pipes as standard input and output (errors too), then the tool.
[[noreturn]] void RunChild(const std::vector<std::string>& argv, const std::string& directory,
                           int input_fd, int output_fd) {
  // dup2 copies do not inherit close-on-exec, so 0, 1 and 2 outlive the exec while the original
  // pipe ends close with it.
  dup2(input_fd, 0);
  dup2(output_fd, 1);
  dup2(output_fd, 2);
  // _exit skips the exit handlers and stream flushes copied from the test process. 126 stands for
  // a directory that could not be entered, 127 for a program that could not be started.
  if (chdir(directory.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Writes what the pipe takes of the rest of `input`; the pipe is closed (-1) once all is
// sent or the tool stopped reading.
void FeedInput(int& input_fd, const std::string& input, std::size_t& sent) {
  const ssize_t put = write(input_fd, input.data() + sent, input.size() - sent);
  if (put > 0) sent += static_cast<std::size_t>(put);
  // A tool may stop reading early without that being an error here: the failed write just ends the
  // feeding.
  if (put < 0 || sent == input.size()) {
    close(input_fd);
    input_fd = -1;
  }
}

// The exit status, 128 + the signal for a tool a signal ended, -1 for one killed at the
// deadline.
int StatusOf(int wait_status, bool killed) {
  // Checked first, or a run past the deadline would come out as 128 + 9 = 137, like any other tool
  // ended by SIGKILL.
  if (killed) return -1;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return 128 + WTERMSIG(wait_status);
}

}  // namespace

RunResult RunTool(const std::vector<std::string>& argv, const std::string& directory,
                  const std::string& input) {
  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) RunChild(argv, directory, in_pipe[0], out_pipe[1]);
  // The parent must drop the child's ends: while it held the write end of the output pipe, read
  // would never report the end of output.
  close(in_pipe[0]);
  close(out_pipe[1]);
  // With SIGPIPE ignored, writing to a tool that has quit returns an error to FeedInput instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  if (input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  } else {
    // Non-blocking, so that a large input cannot stall the parent in write while the tool is
    // itself stuck on a full output pipe.
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  }
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool killed = false;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    // Wakes at least every 200 ms, so the deadline is noticed even when the tool prints nothing.
    poll(fds, in_pipe[1] >= 0 ? 2 : 1, 200);
    if (fds[0].revents != 0) {
      char chunk[4096];
      const ssize_t got = read(out_pipe[0], chunk, sizeof chunk);
      // The loop's one way out. After a kill it goes on reading, so output written before the
      // deadline is kept.
      if (got <= 0) break;
      result.output.append(chunk, static_cast<std::size_t>(got));
    }
    if (in_pipe[1] >= 0 && fds[1].revents != 0) FeedInput(in_pipe[1], input, sent);
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = StatusOf(status, killed);
  return result;
}

RunResult Shell(const std::string& command, const std::string& directory) {
  return RunTool({"/bin/sh", "-c", command}, directory);
}

std::vector<std::string> ZipCheck(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"python3", RUK_ZIP_CHECK};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// $CHECK names a function, a word without blanks, so that it runs unquoted wherever the
// script lies.
RunResult ShellWithCheck(const std::string& command, const std::string& directory) {
  // "$@" hands each argument on unchanged, and the status is that of `command`, which comes last.
  return Shell("zip_check() { python3 " + testing::ShellQuote(RUK_ZIP_CHECK) +
                   " \"$@\"; }; CHECK=zip_check; " + command,
               directory);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ruk-tools-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so `pattern` holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  // Only regular files: a FIFO or a link named like an archive reads as nothing.
  struct stat st {};
  // A missing file also reads as "", the same as an empty one.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> TreeOf(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // With an error_code, a path that cannot be opened gives the end iterator, so a directory never
  // created lists as empty.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    std::string name = it->path().lexically_relative(path).string();
    // is_directory follows links, hence the second test: a link to a directory is listed without
    // the slash.
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.push_back(name);
  }
  // Directory order is unspecified; sorting lets two trees be compared as vectors.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ruk::tools_test

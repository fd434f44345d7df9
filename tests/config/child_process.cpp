/*
 * Forks, runs the body in the child and sends its text back through a pipe, while the parent
 * collects the text and then the exit status. A child killed midway gives whatever it had written.
 */
#include "tests/config/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

namespace ruk::testing {

ChildResult RunInChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_fds[0]);
    std::string output;
    // An exception let out here would unwind into the child's copy of the test runner.
    try {
      output = body();
    } catch (const std::exception& error) {
      output = std::string("exception: ") + error.what();
    } catch (...) {
      output = "exception";
    }
    std::string_view rest = output;
    while (!rest.empty()) {
      const ssize_t put = ::write(pipe_fds[1], rest.data(), rest.size());
      if (put <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildResult result;
  char buffer[4096];
  // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  ::waitpid(pid, &result.wait_status, 0);
  return result;
}

}  // namespace ruk::testing

/*
 * Starts a program with its output on a pipe, then collects that output and the wait status.
 * SpawnOnPipe duplicates the child's descriptors above 2, and AddDescriptors lays them onto 0-2.
 * The PipeChild carries the read end and the pid to FinishPipeChild, to be called once, since it
 * closes the one and reaps the other.
 */
#include "host/runner/pipe_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/runner/child_spawn.h"

namespace ruk::host::runner {

namespace {

// A descriptor numbered 3 or more for the same file, so that setting up the child's
// descriptors 0-2 cannot overwrite it.
base::UniqueFd AboveStandard(int fd) {
  return base::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

int AddDescriptors(SpawnSetup& setup, int input, int output, int pipe_end) {
  int error = posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, pipe_end, 2);
  // Last, because the sources of the three copies are themselves numbered 3 or more and must still
  // be open for them.
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  return error;
}

}  // namespace

base::Result<PipeChild> SpawnOnPipe(const SpawnRequest& request) {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return base::ErrnoFailure(errno, "cannot make a pipe");
  base::UniqueFd read_end(ends[0]);
  const base::UniqueFd write_end_low(ends[1]);
  // With 0-2 closed in this process, pipe2 may hand out 1 as the write end; the copy onto 1 would
  // then overwrite it before the copy onto 2.
  const base::UniqueFd write_end = AboveStandard(write_end_low.Get());
  const base::UniqueFd null_input(
      request.standard_input >= 0 ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY));
  const base::UniqueFd input =
      AboveStandard(request.standard_input >= 0 ? request.standard_input : null_input.Get());
  const base::UniqueFd output =
      AboveStandard(request.standard_output >= 0 ? request.standard_output : write_end.Get());
  if (!write_end.Valid() || !input.Valid() || !output.Valid()) {
    return base::ErrnoFailure(errno != 0 ? errno : EBADF, "cannot hand over a descriptor");
  }

  SpawnSetup setup;
  int error = AddDescriptors(setup, input.Get(), output.Get(), write_end.Get());
  if (error == 0) error = SetOwnSessionAndSignals(setup);
  if (error != 0) return base::ErrnoFailure(error, "cannot prepare the program's start");

  pid_t pid = -1;
  error = Spawn(request, setup, ChildEnvironment(request.extra_environment, std::nullopt), pid);
  if (error != 0) return base::ErrnoFailure(error, "cannot start " + request.program);
  return PipeChild{std::move(read_end), pid};
}

// Reads before waiting: a child that has filled the pipe blocks until someone reads, and would
// never exit. The end comes once every write end is closed; this process's own closed when
// SpawnOnPipe returned.
int FinishPipeChild(PipeChild& child, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(child.output.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  child.output.Reset();
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

}  // namespace ruk::host::runner

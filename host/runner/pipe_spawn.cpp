#include "host/runner/pipe_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/runner/spawn_setup.h"

extern char** environ;

namespace ruk::host::runner {

namespace {

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

// The inherited environment with the request's settings in place of those of their names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    bool keep = true;
    for (const auto& setting : extra) keep = keep && NameOf(assignment) != NameOf(setting);
    if (keep) environment.push_back(assignment);
  }
  for (const auto& setting : extra) environment.push_back(setting);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor numbered 3 or more for the same file, so that setting up the child's
// descriptors 0-2 cannot overwrite it.
base::UniqueFd AboveStandard(int fd) {
  return base::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

int AddDescriptors(SpawnSetup& setup, int input, int output, int pipe_end) {
  int error = posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, pipe_end, 2);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  return error;
}

int SetAttributes(SpawnSetup& setup) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  int error = posix_spawnattr_setflags(
      &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
  return error;
}

}  // namespace

int SpawnOnPipe(const SpawnRequest& request, PipeChild& child) {
  int ends[2] = {-1, -1};
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  base::UniqueFd read_end(ends[0]);
  const base::UniqueFd write_end_low(ends[1]);
  const base::UniqueFd write_end = AboveStandard(write_end_low.Get());
  const base::UniqueFd null_input(
      request.standard_input >= 0 ? -1 : open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY));
  const base::UniqueFd input =
      AboveStandard(request.standard_input >= 0 ? request.standard_input : null_input.Get());
  const base::UniqueFd output =
      AboveStandard(request.standard_output >= 0 ? request.standard_output : write_end.Get());
  if (!write_end.Valid() || !input.Valid() || !output.Valid()) return errno != 0 ? errno : EBADF;

  SpawnSetup setup;
  int error = AddDescriptors(setup, input.Get(), output.Get(), write_end.Get());
  if (error == 0) error = SetAttributes(setup);
  if (error != 0) return error;

  std::vector<std::string> argv = request.argv;
  std::vector<std::string> environment = ChildEnvironment(request.extra_environment);
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> environment_pointers = Pointers(environment);
  pid_t pid = -1;
  error = (request.search_path ? posix_spawnp : posix_spawn)(
      &pid, request.program.c_str(), &setup.actions, &setup.attributes, argv_pointers.data(),
      environment_pointers.data());
  if (error != 0) return error;
  child.output = std::move(read_end);
  child.pid = pid;
  return 0;
}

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

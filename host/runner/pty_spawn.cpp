#include "host/runner/pty_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/runner/spawn_setup.h"
#include "host/scan_context.h"

extern char** environ;

namespace ruk::host::runner {

namespace {

constexpr const char* kTerm = "TERM=xterm-256color";

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  // RUK's own word to SCAN is only ever RUK's: an inherited one is dropped.
  std::vector<std::string> replaced = {"TERM", kScanServiceVariable};
  for (const auto& assignment : extra) replaced.push_back(NameOf(assignment));
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string assignment = *entry;
    bool keep = true;
    for (const auto& name : replaced) keep = keep && NameOf(assignment) != name;
    if (keep) environment.push_back(assignment);
  }
  environment.push_back(kTerm);
  for (const auto& assignment : extra) environment.push_back(assignment);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A descriptor numbered 3 or more refers to the same file, so that setting up the child's
// descriptors 0-2 cannot overwrite it.
int AboveStandard(int fd, base::UniqueFd& holder) {
  if (fd < 0 || fd > 2) return fd;
  holder = base::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  return holder.Get();
}

int OpenPty(base::UniqueFd& master, std::array<char, 128>& slave_name) {
  master = base::UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.Valid()) return errno;
  if (grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0 ||
      ptsname_r(master.Get(), slave_name.data(), slave_name.size()) != 0) {
    return errno != 0 ? errno : EIO;
  }
  const winsize size{25, 80, 0, 0};
  if (ioctl(master.Get(), TIOCSWINSZ, &size) != 0) return errno;
  termios modes{};
  if (tcgetattr(master.Get(), &modes) == 0) {
    modes.c_iflag |= IUTF8;  // line editing erases whole UTF-8 characters
    tcsetattr(master.Get(), TCSANOW, &modes);
  }
  return 0;
}

}  // namespace

int SpawnOnPty(const SpawnRequest& request, PtyChild& child) {
  base::UniqueFd master;
  std::array<char, 128> slave_name{};
  if (const int error = OpenPty(master, slave_name); error != 0) return error;

  base::UniqueFd input_holder, output_holder;
  const int input = AboveStandard(request.standard_input, input_holder);
  const int output = AboveStandard(request.standard_output, output_holder);
  if ((request.standard_input >= 0 && input < 0) || (request.standard_output >= 0 && output < 0)) {
    return errno;
  }

  SpawnSetup setup;
  // Opened after setsid, without O_NOCTTY: the terminal becomes the controlling one.
  int error = posix_spawn_file_actions_addopen(&setup.actions, 0, slave_name.data(), O_RDWR, 0);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
  if (error == 0 && input >= 0) error = posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
  if (error == 0 && output >= 0) {
    error = posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  }
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  if (error == 0) {
    error = posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (error == 0) error = posix_spawnattr_setsigmask(&setup.attributes, &none);
  if (error == 0) error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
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

  fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
  child.master = std::move(master);
  child.pid = pid;
  return 0;
}

int SpawnErrorNumber(int error) {
  return error == ENOMEM || error == EAGAIN ? 7 : 5;
}

}  // namespace ruk::host::runner

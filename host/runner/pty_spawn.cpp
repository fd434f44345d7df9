/*
 * Starts a program on a new pseudo-terminal and hands back the master side with the pid. OpenPty
 * readies the terminal, size included, before the child exists, so the child's first look finds 25
 * rows of 80. SpawnOnPty then queues the steps that the child carries out in order, and an early
 * return closes whatever was opened.
 */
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

#include "host/runner/child_spawn.h"

namespace ruk::host::runner {

namespace {

constexpr const char* kTerm = "TERM=xterm-256color";

// A descriptor numbered 3 or more refers to the same file, so that setting up the child's
// descriptors 0-2 cannot overwrite it.
int AboveStandard(int fd, base::UniqueFd& holder) {
  // A negative number, meaning no redirection, and one above 2 come back unchanged with the holder
  // empty. A 1 is duplicated to the lowest free number from 3 up, which the holder keeps open
  // until the spawn is done.
  if (fd < 0 || fd > 2) return fd;
  holder = base::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 3));
  return holder.Get();
}

int OpenPty(base::UniqueFd& master, std::array<char, 128>& slave_name) {
  master = base::UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.Valid()) return errno;
  if (grantpt(master.Get()) != 0 || unlockpt(master.Get()) != 0 ||
      ptsname_r(master.Get(), slave_name.data(), slave_name.size()) != 0) {
    // Never 0, which the caller would take for success.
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

base::Result<PtyChild> SpawnOnPty(const SpawnRequest& request) {
  base::UniqueFd master;
  std::array<char, 128> slave_name{};
  if (const int error = OpenPty(master, slave_name); error != 0) {
    return base::ErrnoFailure(error, "cannot open a pseudo-terminal");
  }

  base::UniqueFd input_holder, output_holder;
  const int input = AboveStandard(request.standard_input, input_holder);
  const int output = AboveStandard(request.standard_output, output_holder);
  // A negative result is a failure only where the request gave a descriptor; otherwise it means
  // the terminal stays in place.
  if ((request.standard_input >= 0 && input < 0) || (request.standard_output >= 0 && output < 0)) {
    return base::ErrnoFailure(errno, "cannot hand over a redirection");
  }

  SpawnSetup setup;
  // Opened after setsid, without O_NOCTTY: the terminal becomes the controlling one.
  int error = posix_spawn_file_actions_addopen(&setup.actions, 0, slave_name.data(), O_RDWR, 0);
  // The terminal is copied to 1 and 2 before a redirection replaces 0; the other way round, output
  // and errors would go to the input file.
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 1);
  if (error == 0) error = posix_spawn_file_actions_adddup2(&setup.actions, 0, 2);
  if (error == 0 && input >= 0) error = posix_spawn_file_actions_adddup2(&setup.actions, input, 0);
  if (error == 0 && output >= 0) {
    error = posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  }
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  if (error == 0) error = SetOwnSessionAndSignals(setup);
  if (error != 0) return base::ErrnoFailure(error, "cannot prepare the program's start");

  pid_t pid = -1;
  error = Spawn(request, setup, ChildEnvironment(request.extra_environment, kTerm), pid);
  if (error != 0) return base::ErrnoFailure(error, "cannot start " + request.program);

  // Adds the flag to those the master already has, so that a read with nothing waiting returns at
  // once.
  fcntl(master.Get(), F_SETFL, fcntl(master.Get(), F_GETFL) | O_NONBLOCK);
  return PtyChild{std::move(master), pid};
}

int SpawnErrorNumber(int error) {
  return error == ENOMEM || error == EAGAIN ? 7 : 5;
}

}  // namespace ruk::host::runner

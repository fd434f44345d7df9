#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// The program running on a pseudo-terminal just now, so that a way out by a signal or a
// crash can end it: a child that ignores the hang-up of its terminal would otherwise go on
// running after RUK has gone.
namespace ruk::host::running_child {

inline std::atomic<int> g_pid{-1};
inline std::atomic<int> g_master{-1};

inline void Started(int pid, int master) {
  g_master.store(master);
  g_pid.store(pid);
}

inline void Ended() {
  g_pid.store(-1);
  g_master.store(-1);
}

// Kills the child's own process group and the group in the foreground of its terminal
// (a job the child's shell started). Async-signal-safe.
inline void Kill() {
  const int pid = g_pid.load();
  if (pid <= 0) return;
  const int master = g_master.load();
  const pid_t foreground = master >= 0 ? tcgetpgrp(master) : -1;
  if (foreground > 1) kill(-foreground, SIGKILL);
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// Kill, then waits until the child is gone, so that nothing it does comes after.
inline void KillAndWait() {
  const int pid = g_pid.load();
  Kill();
  if (pid > 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace ruk::host::running_child

/*
 * Cleans up when a signal ends the run, then restores the default action and raises the signal
 * again, so the parent process sees the real cause of death.
 */
#include "host/batch/ways_out.h"

#include <signal.h>

#include <array>

#include "host/abandoned_tree.h"
#include "host/running_child.h"

namespace ruk::host::batch {
namespace {

constexpr std::array kDeathSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void OnDeath(int signal_number) {
  // The child is ended first, since one still running could add files to the tree during its
  // removal.
  running_child::KillAndWait();
  abandoned_tree::Remove();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when the handler returns: dies by the same signal
}

void OnCrash(int signal_number) {
  running_child::Kill();
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction previous {};
  sigaction(signal_number, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0) return;
  struct sigaction ours {};
  // Other signals are held back while a handler runs, so a SIGINT arriving during the clean-up for
  // SIGTERM cannot start a second one.
  sigfillset(&ours.sa_mask);
  sigdelset(&ours.sa_mask, signal_number);
  ours.sa_flags = SA_RESTART;
  ours.sa_handler = handler;
  sigaction(signal_number, &ours, nullptr);
}

}  // namespace

void InstallWaysOut() {
  for (int signal_number : kDeathSignals) Install(signal_number, OnDeath);
  for (int signal_number : kCrashSignals) Install(signal_number, OnCrash);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace ruk::host::batch

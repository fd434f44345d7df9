#pragma once

#include <chrono>

#include "host/child_surface.h"
#include "host/key_queue.h"
#include "host/runner/child_screen.h"
#include "host/runner/pty_spawn.h"

namespace ruk::host::runner {

enum class KeyRouting {
  kInterruptOnly,  // a command line's program: Ctrl+C interrupts it, other keys stay queued
  kEveryKey,       // the interactive shell: every key typed while it runs
};

struct SessionTiming {
  std::chrono::milliseconds quiet{30};    // output drained after the end stops this long
  std::chrono::milliseconds drain{500};   // at most this long after the end
  std::chrono::milliseconds present{16};  // a change is shown at most this late
};

// Runs a started child to its end: its output goes through `screen` onto `surface`
// (shown as it arrives), the terminal's answers and the routed keys go to the child, and
// waiting never spins (poll on the terminal, the keyboard and a process descriptor). The
// child has ended when the process started exited, even while a background job still
// holds the terminal; what it wrote is then drained, the terminal closed, and the
// surface's cursor left where the child left it. Keys queued before the start stay
// queued. Returns the wait status.
int RunSession(PtyChild& child, ChildScreen& screen, ChildSurface& surface, KeyQueue& keys,
               KeyRouting routing, SessionTiming timing = {});

// A wait status as an exit status: the program's own, or 128 + N when signal N ended it.
int ExitStatus(int wait_status);

}  // namespace ruk::host::runner

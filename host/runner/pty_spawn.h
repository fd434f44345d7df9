#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "host/runner/child_spawn.h"

namespace ruk::host::runner {

struct PtyChild {
  base::UniqueFd master;  // non-blocking
  pid_t pid = -1;
};

// Starts a program on a new 80x25 pseudo-terminal: the child leads its own session with
// the terminal as its controlling terminal, standard error on the terminal, TERM set to
// xterm-256color, every signal at its default and none blocked, and no descriptor of this
// process open but the three it is given. The child, or the errno of what failed.
base::Result<PtyChild> SpawnOnPty(const SpawnRequest& request);

// The error number for a child that could not be started: 7 (out of memory) for lack of
// memory or of a process slot (ENOMEM, EAGAIN), 5 (illegal function call) otherwise.
int SpawnErrorNumber(int error);

}  // namespace ruk::host::runner

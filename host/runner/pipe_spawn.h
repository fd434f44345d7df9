#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"
#include "base/unique_fd.h"
#include "host/runner/child_spawn.h"

namespace ruk::host::runner {

struct PipeChild {
  base::UniqueFd output;  // the read end: what the child writes to standard error, and to
                          // standard output unless the request gives one
  pid_t pid = -1;
};

// Starts a program without a terminal: standard input the request's or the null device,
// standard output the request's or the pipe, standard error the pipe; the child leads a
// session of its own, with every signal at its default and none blocked, and no descriptor
// of this process open but those three. The child, or the errno of what failed.
base::Result<PipeChild> SpawnOnPipe(const SpawnRequest& request);

// Reads the child's output to its end and waits for it; the wait status.
int FinishPipeChild(PipeChild& child, std::string& output);

}  // namespace ruk::host::runner

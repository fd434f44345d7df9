#pragma once

#include "control/batch_log.h"
#include "control/program.h"

namespace ruk::control {

// Exit statuses of an unattended run, as virus scanners give them.
inline constexpr int kBatchClean = 0;       // every archive processed, nothing found
inline constexpr int kBatchFound = 1;       // something found, everything processed
inline constexpr int kBatchIncomplete = 2;  // an archive failed or was not fully scanned,
                                            // or the run could not start

// Key 1's work without a person: the settings file of the current directory (missing or
// unreadable: status 2, no dialog), the archives collected, the same passes with `log` as
// their watcher and every error the general trap would show written to it instead, then
// the summary, the marker file deleted. `program` is built over a console nothing shows and
// no key reaches, whose command lines run with the log's runner. Returns the exit status.
int RunBatch(Program& program, BatchLog& log);

}  // namespace ruk::control

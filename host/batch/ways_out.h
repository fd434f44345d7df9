#pragma once

// The ways out of a run without a terminal: a terminating signal (SIGTERM, SIGHUP, SIGINT,
// SIGQUIT) ends the running program of a command line and waits for it, removes the marked
// work directory, and the program then dies by the same signal, as the interactive program
// does; a signal the user asked to ignore (nohup) stays ignored. A crash ends the running
// program too. A closed reader of standard output is not a signal but a failed write.
namespace ruk::host::batch {

void InstallWaysOut();

}  // namespace ruk::host::batch

#pragma once

#include <string>

#include "tools/scanner/signatures.h"

// RUK's scanning service: one engine, loaded once, scanning the files of every SCAN run of
// a scan pass. It speaks the part of clamd's protocol SCAN uses (IDSESSION, VERSION,
// FILDES, END), answers only its own user, and takes files by descriptor only.
namespace ruk::tools::scanner::service {

struct ServeSetup {
  int listen_fd = -1;  // a listening Unix socket, in `directory`
  // The read end of a pipe RUK holds the other end of: when RUK ends, however it ends,
  // the pipe hangs up and the service ends with it.
  int hangup_fd = -1;
  std::string directory;     // private to the user; removed on the way out
  std::string socket_name;   // the socket's name in it
  SignatureSources sources;  // as SCAN would choose them
  // RUK: should it end before the pipe is seen to hang up, the kernel's parent-death
  // signal ends the service; should it have ended already, the service only clears up.
  int parent_pid = 0;
};

// Serves until the pipe hangs up or a signal ends it; the socket, the marks and the
// directory are removed on the way out. Returns the exit status.
int Serve(const ServeSetup& setup);

}  // namespace ruk::tools::scanner::service

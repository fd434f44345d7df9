// ruk-scan-service DIRECTORY SOCKET-NAME PARENT-PID: the scanning service RUK starts for a
// scan pass, with the listening socket as descriptor 3 and the read end of its hang-up
// pipe as descriptor 4. Not for starting by hand.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/escaped_exception.h"
#include "tools/scanner/scan_run.h"
#include "tools/scanner/scan_service.h"

namespace {

constexpr int kListenFd = 3;
constexpr int kHangupFd = 4;

bool IsListeningSocket(int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool IsPipe(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !IsListeningSocket(kListenFd) || !IsPipe(kHangupFd)) {
    std::fputs("ruk-scan-service: started by ruk for its scan pass, not by hand\n", stderr);
    return 2;
  }
  ruk::tools::scanner::service::ServeSetup setup;
  setup.parent_pid = std::atoi(argv[3]);
  setup.listen_fd = kListenFd;
  setup.hangup_fd = kHangupFd;
  setup.directory = argv[1];
  setup.socket_name = argv[2];
  setup.sources = ruk::tools::scanner::SetupFromEnvironment().sources;
  setup.sources.service_socket.reset();  // the service is not its own source
  try {
    return ruk::tools::scanner::service::Serve(setup);
  } catch (...) {
    // Serve has removed its socket and directory on the way out.
    std::fprintf(stderr, "ruk-scan-service: internal error: %s, the service ended\n",
                 ruk::base::EscapedExceptionWords(std::current_exception()).c_str());
    return 2;
  }
}

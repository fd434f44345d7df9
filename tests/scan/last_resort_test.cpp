// SCAN and the scanning service ended by an exception inside their own code (reached through
// the fault seam): one line in their own words, their failure status, nothing left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/escaped_exception.h"
#include "host/scan_context.h"
#include "tests/scan/scan_support.h"

namespace ruk::testing::scan {
namespace {

// Both tests plant a fault by putting a program's name in base::kToolFaultVariable, run the real
// executable and compare its whole error text and its exit status. SCAN goes through RunScanTool,
// while the service is forked and executed by hand, because it takes its socket and pipe at fixed
// descriptors and its error text has to be caught in a file. Each test then checks the disk for
// what must be gone, the report or the service's directory.
TEST(LastResort, ScanSaysSoInOneLineAndWritesNoReport) {
  TempDir dir;
  WriteFile(dir / "virus.com", kEicar);
  const ScanResult result = RunScanTool(
      {dir.Path(), "/NOPAUSE", "/NOMEM", "/REPORT", dir / "report.txt"},
      {{"RUK_SCAN_DATABASE", TestDatabase()}, {base::kToolFaultVariable, std::string("SCAN")}});
  EXPECT_EQ(result.status, host::kScanIncomplete);
  EXPECT_EQ(result.out, "SCAN: " + dir.Path() +
                            ": internal error: an unexpected fault in the program, not "
                            "scanned\n");
  EXPECT_EQ(result.err, "");
  struct stat info {};
  EXPECT_NE(stat((dir / "report.txt").c_str(), &info), 0);
}

TEST(LastResort, ServiceSaysSoInOneLineAndRemovesItsDirectory) {
  TempDir dir;
  const std::string directory = dir / "service";
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = directory + "/scan.sock";
  // Strictly shorter, so that a zero is left after the path: copy() adds none, and the end comes
  // from the zeroed address.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  int hangup[2];
  ASSERT_EQ(pipe(hangup), 0);
  const std::string errors = dir / "errors.txt";
  const std::string parent = std::to_string(getpid());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the service is started: the socket as descriptor 3, the pipe's read end as 4.
    const int socket_fd = fcntl(listener, F_DUPFD, 10);
    // Copied to 10 or above first, because the originals may themselves be 3 or 4: were the pipe
    // at 3, dup2 of the socket onto 3 would close it before it was moved.
    const int pipe_fd = fcntl(hangup[0], F_DUPFD, 10);
    const int error_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (socket_fd < 0 || pipe_fd < 0 || error_fd < 0 || dup2(socket_fd, 3) != 3 ||
        dup2(pipe_fd, 4) != 4 || dup2(error_fd, 2) != 2)
      _exit(127);
    setenv(base::kToolFaultVariable, "ruk-scan-service", 1);
    execl(SCAN_SERVICE_TOOL, "ruk-scan-service", directory.c_str(), "scan.sock", parent.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(hangup[0]);
  close(listener);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Held open until the service has been waited for, so that its end cannot come from the pipe
  // hanging up.
  close(hangup[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFile(errors),
            "ruk-scan-service: internal error: an unexpected fault in the program, the service "
            "ended\n");
  struct stat info {};
  EXPECT_NE(lstat(directory.c_str(), &info), 0) << "its directory is removed";
}

}  // namespace
}  // namespace ruk::testing::scan

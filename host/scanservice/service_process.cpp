#include "host/scanservice/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace ruk::host::scanservice {

using base::UniqueFd;

namespace {

constexpr const char* kSocketName = "scan.sock";
// The marks SCAN runs leave beside the socket (daemons found unresponsive).
constexpr const char* kMarks[] = {"clamd-unresponsive", "service-unresponsive"};
// The service ends at once when the pipe hangs up; this is only for one that does not.
constexpr int kEndMilliseconds = 3000;
// The descriptors the service finds its socket and its pipe at.
constexpr int kListenFd = 3;
constexpr int kHangupFd = 4;

// Removes the directory and what the service and SCAN put in it, never following a link.
void RemoveDirectory(const std::string& directory) {
  if (directory.empty()) return;
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    unlinkat(fd, kSocketName, 0);
    for (const char* mark : kMarks) unlinkat(fd, mark, 0);
    close(fd);
  }
  rmdir(directory.c_str());
}

// A descriptor numbered above the ones the child is given, so that setting those up can
// never overwrite it.
UniqueFd Above(UniqueFd fd) {
  if (!fd.Valid() || fd.Get() > kHangupFd) return fd;
  return UniqueFd(fcntl(fd.Get(), F_DUPFD_CLOEXEC, kHangupFd + 1));
}

// Waits for the child to end within `timeout_ms`; true when it has been reaped.
bool Reaped(pid_t pid, int timeout_ms) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd ended{pidfd, POLLIN, 0};
    while (poll(&ended, 1, timeout_ms) < 0 && errno == EINTR) {
    }
    close(pidfd);
  }
  int status = 0;
  pid_t got;
  while ((got = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return got == pid;
}

}  // namespace

base::Result<std::string> MakePrivateDirectory(const std::string& base) {
  std::string pattern = base + "/ruk-scan-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    return base::ErrnoFailure(errno, "cannot make its directory in " + base);
  }
  const std::string directory = name.data();
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 07777) != 0700) {
    rmdir(directory.c_str());
    return base::Failure{EPERM, "its directory " + directory + " is not this user's alone"};
  }
  return directory;
}

base::Result<std::string> ServiceProcess::Start() {
  if (!directory_.empty()) return address_;
  if (program_.empty()) return base::Failure{ENOENT, "RUK's tools directory was not found"};
  const char* tmp = std::getenv("TMPDIR");
  base::Result<std::string> made =
      MakePrivateDirectory(tmp != nullptr && *tmp == '/' ? tmp : "/tmp");
  if (!made) return made;
  directory_ = std::move(made).value();
  address_ = directory_ + "/" + kSocketName;

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  UniqueFd listening;
  int ends[2] = {-1, -1};
  if (address_.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, address_.data(), address_.size());
    listening = Above(UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)));
  }
  if (!listening.Valid() ||
      bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening.Get(), 16) != 0 || pipe2(ends, O_CLOEXEC) != 0) {
    base::Failure failure =
        address_.size() >= sizeof address.sun_path
            ? base::Failure{ENAMETOOLONG, "the path of its socket " + address_ + " is too long"}
            : base::ErrnoFailure(errno, "cannot set up its socket");
    RemoveDirectory(directory_);
    directory_.clear();
    address_.clear();
    return failure;
  }
  UniqueFd reading = Above(UniqueFd(ends[0]));
  hangup_ = UniqueFd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, listening.Get(), kListenFd);
  posix_spawn_file_actions_adddup2(&actions, reading.Get(), kHangupFd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A session of its own: the terminal's signals and keys are never its.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  std::vector<std::string> words = {program_, directory_, kSocketName, std::to_string(getpid())};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed =
      posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    End();
    return base::ErrnoFailure(failed, "cannot start " + program_);
  }
  pid_ = pid;
  return address_;
}

void ServiceProcess::End() {
  hangup_.Reset();  // the service sees the hang-up and ends
  if (pid_ > 0 && !Reaped(pid_, kEndMilliseconds)) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  RemoveDirectory(directory_);
  directory_.clear();
  address_.clear();
}

}  // namespace ruk::host::scanservice

#include "tools/scanner/scan_service.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/descriptor_message.h"
#include "base/escaped_exception.h"
#include "base/unique_fd.h"
#include "tools/scanner/clamd_client.h"
#include "tools/scanner/scan_pool.h"
#include "tools/scanner/service_protocol.h"

namespace ruk::tools::scanner::service {

namespace {

using Fd = base::UniqueFd;

// What the way out removes, kept where a signal handler can reach it.
struct Leftovers {
  char directory[4096] = {};
  char socket_name[256] = {};
};
Leftovers leftovers;

// Async-signal-safe: unlinkat, rmdir and _exit only.
void RemoveLeftovers() {
  // O_NOFOLLOW makes the open fail if the directory's last component has become a link, and the
  // names are removed relative to this descriptor. Failures are ignored: a mark may never have
  // been set, and rmdir succeeds only if nothing else is left inside.
  const int fd = open(leftovers.directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (leftovers.socket_name[0] != '\0') unlinkat(fd, leftovers.socket_name, 0);
    unlinkat(fd, MarkName(Mark::kClamdUnresponsive), 0);
    unlinkat(fd, MarkName(Mark::kServiceUnresponsive), 0);
    close(fd);
  }
  rmdir(leftovers.directory);
}

extern "C" void EndBySignal(int) {
  RemoveLeftovers();
  _exit(0);
}

// The engine, loaded once; questions wait for it.
class EngineHolder {
 public:
  explicit EngineHolder(const SignatureSources& sources) : sources_(sources) {}

  void Load() {
    {
      std::lock_guard lock(mutex_);
      if (started_) return;
      started_ = true;
    }
    std::vector<std::string> lines;
    std::string failure;
    std::shared_ptr<const Engine> engine;
    try {
      base::Result<std::shared_ptr<const Engine>> loaded = LoadFirst(
          sources_.databases, [&lines](const std::string& line) { lines.push_back(line); });
      if (loaded) {
        engine = std::move(loaded).value();
      } else {
        failure = loaded.failure().words;
      }
    } catch (...) {
      // Told to every SCAN that asks, which then loads the signatures itself.
      failure = "internal error: " + base::EscapedExceptionWords(std::current_exception());
    }
    std::lock_guard lock(mutex_);
    engine_ = std::move(engine);
    lines_ = std::move(lines);
    failure_ = failure;
    loaded_ = true;
    changed_.notify_all();
  }

  // The VERSION answer, once the engine is loaded (loading it now if nobody has).
  std::string Version() {
    Load();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return loaded_; });
    if (!engine_) return std::string(kNoEngine) + "\n" + failure_;
    std::string answer(kReady);
    for (const std::string& line : lines_) answer += "\n" + line;
    return answer;
  }

  std::shared_ptr<const Engine> Get() {
    Load();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return loaded_; });
    return engine_;
  }

 private:
  const SignatureSources& sources_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false, loaded_ = false;
  std::shared_ptr<const Engine> engine_;
  std::vector<std::string> lines_;
  std::string failure_;
};

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A client's socket: read by its connection's thread, answered by whichever thread
// finishes a request, one answer at a time.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  int Get() const { return fd_.Get(); }
  bool Reply(const std::string& text) {
    std::lock_guard lock(sending_);
    if (gone_) return false;
    gone_ = !SendAll(fd_.Get(), text + std::string(1, '\0'));
    return !gone_;
  }
  // The client has stopped taking answers: what it still waits for is not scanned.
  bool Gone() {
    std::lock_guard lock(sending_);
    return gone_;
  }

 private:
  Fd fd_;
  std::mutex sending_;
  bool gone_ = false;
};

// One client's connection: commands up to their NUL, descriptors as they arrive.
class Connection {
 public:
  explicit Connection(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}

  // The next command; empty when the client is gone.
  std::optional<std::string> Command() {
    for (;;) {
      // One receive may bring several commands: after "zPING", NUL, "zEND", NUL, the first call
      // returns zPING and the next returns zEND without reading again. Bytes with no NUL are
      // dropped when the peer closes.
      const std::size_t end = bytes_.find('\0');
      if (end != std::string::npos) {
        std::string command = bytes_.substr(0, end);
        bytes_.erase(0, end + 1);
        return command;
      }
      if (!Receive()) return std::nullopt;
    }
  }

  // The descriptor passed after FILDES, with the one byte that carries it.
  Fd Descriptor() {
    while (bytes_.empty()) {
      if (!Receive()) return {};
    }
    // The byte's value is not looked at, but it has to go, or it would become the first character
    // of the next command.
    bytes_.erase(0, 1);
    if (fds_.empty()) return {};
    Fd fd = std::move(fds_.front());
    fds_.pop_front();
    return fd;
  }

  const std::shared_ptr<Socket>& Client() const { return socket_; }
  bool Reply(const std::string& text) { return socket_->Reply(text); }

 private:
  bool Receive() {
    char buffer[4096];
    base::DescriptorMessage received = base::ReceiveWithDescriptors(socket_->Get(), buffer);
    for (const int fd : received.fds) fds_.emplace_back(fd);
    const ssize_t got = received.got;
    if (got <= 0 || received.truncated) return false;
    bytes_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  std::shared_ptr<Socket> socket_;
  std::string bytes_;
  std::deque<Fd> fds_;
};

Verdict ScanPassed(EngineHolder& engine, int fd, const std::string& name) {
  struct stat info {};
  // Checked before the engine is asked for, so that a pipe or a directory is refused without
  // waiting for the load.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return {Outcome::kNotScanned, "not a regular file"};
  }
  const std::shared_ptr<const Engine> loaded = engine.Get();
  if (!loaded) return {Outcome::kNotScanned, "no signatures to scan with"};
  return loaded->Scan(fd, name);
}

// The FILDES answer for a file handed over.
std::string ScanAnswer(EngineHolder& engine, const Fd& file) {
  const std::string name = "fd[" + std::to_string(file.Get()) + "]";
  return name + ": " + EncodeVerdict(ScanPassed(engine, file.Get(), name));
}

// The same, on a worker of the pool: what escapes the scan makes its file not scanned, never
// clean, and the worker goes on with the next.
std::string GuardedScanAnswer(EngineHolder& engine, const Fd& file) {
  try {
    return ScanAnswer(engine, file);
  } catch (...) {
    const Verdict failed{Outcome::kNotScanned, "internal error: " + base::EscapedExceptionWords(
                                                                        std::current_exception())};
    return "fd[" + std::to_string(file.Get()) + "]: " + EncodeVerdict(failed);
  }
}

// A file of a session scanned on the pool, its answer tagged with its request's number and
// sent when ready; the task holds the socket open until then.
void ScanOnPool(EngineHolder& engine, ScanPool& pool, const std::shared_ptr<Socket>& client,
                Fd file, const std::string& prefix) {
  pool.Submit([&engine, client, file = std::make_shared<Fd>(std::move(file)), prefix] {
    if (!client->Gone()) client->Reply(prefix + GuardedScanAnswer(engine, *file));
  });
}

// The answer to a command that names no file; empty for one the service does not know.
std::optional<std::string> Answer(EngineHolder& engine, const std::string& command) {
  if (command == "zVERSION") return engine.Version();
  if (command == "zPING") return "PONG";
  return std::nullopt;
}

// A session's files are scanned on the pool, so that the files a client keeps in flight
// are scanned at once; anything else is answered here, in turn.
void Serve(EngineHolder& engine, ScanPool& pool, int fd) {
  Connection connection(std::make_shared<Socket>(fd));
  bool session = false;
  unsigned next_id = 1;
  while (std::optional<std::string> command = connection.Command()) {
    const std::string prefix = session ? std::to_string(next_id++) + ": " : "";
    if (*command == "zIDSESSION" && !session) {
      session = true;
      continue;
    }
    if (*command == "zEND") return;
    if (*command == "zFILDES") {
      Fd file = connection.Descriptor();
      if (!file.Valid()) return;
      if (!session) {
        connection.Reply(ScanAnswer(engine, file));
        return;
      }
      ScanOnPool(engine, pool, connection.Client(), std::move(file), prefix);
      continue;
    }
    const std::optional<std::string> answer = Answer(engine, *command);
    if (!answer) {
      connection.Reply(prefix + "UNKNOWN COMMAND");
      return;
    }
    if (!connection.Reply(prefix + *answer) || !session) return;
  }
}

// The peer of an accepted connection is this user.
bool SameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// A trusted clamd that answers does the scanning: the engine is loaded only when a SCAN
// run asks for it after all (that clamd having stopped answering).
bool ClamdServes(const SignatureSources& sources) {
  if (!sources.clamd_socket || !sources.clamd_unsuitable.empty()) return false;
  return ClamdClient(*sources.clamd_socket, sources.deadlines).Version().ok();
}

// The engine loaded beside, and the connections served, until RUK hangs up.
void ServeUntilHangup(EngineHolder& engine, ScanPool& pool, const ServeSetup& setup) {
  std::thread([&engine, &setup] {
    if (!ClamdServes(setup.sources)) engine.Load();
  }).detach();

  pollfd watched[2] = {{setup.hangup_fd, POLLIN, 0}, {setup.listen_fd, POLLIN, 0}};
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;  // RUK has ended, or ends the pass
    if ((watched[1].revents & POLLIN) == 0) continue;
    const int client = accept4(setup.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (!SameUser(client)) {
      close(client);
      continue;
    }
    try {
      std::thread([&engine, &pool, client] {
        // What escapes one connection ends it alone: its SCAN goes on by itself.
        try {
          Serve(engine, pool, client);
        } catch (...) {
        }
      }).detach();
    } catch (const std::system_error&) {
      close(client);  // no thread for it now: its SCAN goes on by itself
    }
  }
}

}  // namespace

int Serve(const ServeSetup& setup) {
  if (setup.directory.size() >= sizeof leftovers.directory ||
      setup.socket_name.size() >= sizeof leftovers.socket_name) {
    return 2;
  }
  std::memcpy(leftovers.directory, setup.directory.c_str(), setup.directory.size() + 1);
  std::memcpy(leftovers.socket_name, setup.socket_name.c_str(), setup.socket_name.size() + 1);
  struct sigaction action {};
  action.sa_handler = EndBySignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
  }
  signal(SIGPIPE, SIG_IGN);
  // Only now that the way out clears up: the signal may come at once.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != setup.parent_pid) {
    RemoveLeftovers();
    return 0;
  }

  // The engine outlives everything here: detached threads may use it until the process ends.
  EngineHolder engine(setup.sources);
  // Like the engine, never destroyed: the process ends by _exit, scans perhaps under way.
  ScanPool pool(ScanPool::Cores(), 2 * ScanPool::Cores());
  try {
    base::FaultPoint("ruk-scan-service");
    ServeUntilHangup(engine, pool, setup);
  } catch (...) {
    RemoveLeftovers();
    std::fprintf(stderr, "ruk-scan-service: internal error: %s, the service ended\n",
                 base::EscapedExceptionWords(std::current_exception()).c_str());
    _exit(2);
  }
  RemoveLeftovers();
  // The connections' threads may be scanning still: the process ends under them.
  _exit(0);
}

}  // namespace ruk::tools::scanner::service

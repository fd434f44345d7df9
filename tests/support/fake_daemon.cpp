/*
 * Listens on a socket and runs one background thread that accepts clients in turn, gives each to
 * the script and closes it when the script returns. Every read on a connection goes through
 * Receive, which appends bytes to one buffer and passed descriptors to a queue. Commands and
 * chunks are then cut from the front of that buffer, so a script must ask for them in the order
 * the client sends them. The atomic stop flag links the threads: the destructor sets it, and the
 * polling loops here watch it.
 */
#include "tests/support/fake_daemon.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "base/descriptor_message.h"

namespace ruk::testing {

namespace {

constexpr int kPollMs = 20;

// Polls in short slices so that a stop is noticed within about 20 ms on a silent descriptor. A
// hang-up or error also counts as readable, leaving the caller's next call to meet it.
bool Readable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, kPollMs);
    if (polled > 0) return true;
    if (polled < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace

std::string SessionPrefix(unsigned n) {
  return std::to_string(n) + ": ";
}

FakeDaemon::Connection::~Connection() {
  for (const int fd : fds_) close(fd);
}

bool FakeDaemon::Connection::Receive() {
  if (!Readable(fd_, stop_)) return false;
  char buffer[65536];
  const base::DescriptorMessage received = base::ReceiveWithDescriptors(fd_, buffer);
  // Queued before the result is checked, so that the destructor closes them even when the read
  // ends here.
  fds_.insert(fds_.end(), received.fds.begin(), received.fds.end());
  const ssize_t got = received.got;
  if (got <= 0) return false;
  bytes_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// On failure `taken` is unchanged and the bytes that did come stay buffered.
bool FakeDaemon::Connection::Take(std::size_t count, std::string& taken) {
  while (bytes_.size() < count) {
    if (!Receive()) return false;
  }
  taken = bytes_.substr(0, count);
  bytes_.erase(0, count);
  return true;
}

std::optional<std::string> FakeDaemon::Connection::Command() {
  for (;;) {
    const std::size_t end = bytes_.find('\0');
    if (end != std::string::npos) {
      std::string command = bytes_.substr(0, end);
      // Drops the NUL too; bytes after it, such as a stream's first length, stay for the next
      // call.
      bytes_.erase(0, end + 1);
      return command;
    }
    if (!Receive()) return std::nullopt;
  }
}

bool FakeDaemon::Connection::SkipStream() {
  for (;;) {
    std::string length;
    if (!Take(4, length)) return false;
    // Big-endian: 00 00 01 02 gives 258. The unsigned casts keep bytes from 80h up from
    // sign-extending.
    const std::size_t size = (std::size_t{static_cast<unsigned char>(length[0])} << 24) |
                             (std::size_t{static_cast<unsigned char>(length[1])} << 16) |
                             (std::size_t{static_cast<unsigned char>(length[2])} << 8) |
                             std::size_t{static_cast<unsigned char>(length[3])};
    if (size == 0) return true;
    std::string chunk;
    if (!Take(size, chunk)) return false;
  }
}

bool FakeDaemon::Connection::TakeDescriptor() {
  std::string byte;
  if (!Take(1, byte) || fds_.empty()) return false;
  close(fds_.front());
  fds_.pop_front();
  return true;
}

bool FakeDaemon::Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a vanished client a failed send, not a SIGPIPE that would end the test
    // process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void FakeDaemon::Connection::Flood(std::size_t bytes) {
  const std::string run(4096, 'x');
  // Goes out in whole runs: 5000 asked for sends 8192.
  for (std::size_t sent = 0; sent < bytes && !stop_; sent += run.size()) {
    pollfd room{fd_, POLLOUT, 0};
    // A client that reads no more, or has gone, ends the flood.
    if (poll(&room, 1, 2000) <= 0 || (room.revents & POLLOUT) == 0 || !Send(run)) return;
  }
}

void FakeDaemon::Connection::Idle(int milliseconds) {
  for (int waited = 0; waited < milliseconds && !stop_; waited += kPollMs) {
    // POLLIN is not asked for, so unread data does not cut the idling short.
    pollfd hung_up{fd_, POLLRDHUP, 0};
    if (poll(&hung_up, 1, kPollMs) > 0) return;
  }
}

FakeDaemon::FakeDaemon(Script script) : script_(std::move(script)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 lets the kernel choose; getsockname writes its choice back into `address`.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      listen(listen_fd_, 8) != 0) {
    close(listen_fd_);
    throw std::runtime_error("cannot listen on the loopback");
  }
  address_ = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread([this] { Serve(); });
}

FakeDaemon::FakeDaemon(const std::string& path, Script script)
    : script_(std::move(script)), address_(path) {
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("path too long: " + path);
  std::memcpy(address.sun_path, path.data(), path.size());
  if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listen_fd_, 8) != 0) {
    close(listen_fd_);
    throw std::runtime_error("cannot listen at " + path);
  }
  thread_ = std::thread([this] { Serve(); });
}

FakeDaemon::~FakeDaemon() {
  stop_ = true;
  // Joined before the close, since Serve still polls the listening descriptor until it sees the
  // stop.
  thread_.join();
  close(listen_fd_);
}

void FakeDaemon::Serve() {
  while (Readable(listen_fd_, stop_)) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    Connection connection(fd, stop_);
    script_(connection);
    close(fd);
  }
}

}  // namespace ruk::testing

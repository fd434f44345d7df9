#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ruk::testing {

// A daemon speaking clamd's protocol as a test scripts it: on the loopback over TCP, or on
// a socket path, one connection at a time, each handed to the script.
class FakeDaemon {
 public:
  // One client's connection. Every wait gives up when the daemon is stopped.
  class Connection {
   public:
    Connection(int fd, const std::atomic<bool>& stop) : fd_(fd), stop_(stop) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    // The next command up to its NUL ("zVERSION"); empty when the client is gone.
    std::optional<std::string> Command();
    // An INSTREAM's chunks read up to the empty one; false when the client left first.
    bool SkipStream();
    // The descriptor FILDES passes, taken and closed; false when none came.
    bool TakeDescriptor();
    bool Send(std::string_view bytes);
    // `bytes` of 'x' without a NUL, or fewer when the client stops reading.
    void Flood(std::size_t bytes);
    // Reads nothing for `milliseconds`, or until the client hangs up.
    void Idle(int milliseconds);

   private:
    bool Receive();
    bool Take(std::size_t count, std::string& taken);
    int fd_;
    const std::atomic<bool>& stop_;
    std::string bytes_;
    std::deque<int> fds_;
  };
  using Script = std::function<void(Connection&)>;

  // On 127.0.0.1, a free port.
  explicit FakeDaemon(Script script);
  // On the socket `path`.
  FakeDaemon(const std::string& path, Script script);
  ~FakeDaemon();
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // "tcp:127.0.0.1:PORT", or the socket's path.
  const std::string& Address() const { return address_; }
  int Connections() const { return connections_; }

 private:
  void Serve();
  Script script_;
  std::string address_;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// "N: " for the Nth request of a session.
std::string SessionPrefix(unsigned n);

}  // namespace ruk::testing

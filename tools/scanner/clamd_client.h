#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/scanner/verdict.h"

namespace ruk::tools::scanner {

// What SCAN needs to know of a clamd configuration file.
struct ClamdConfig {
  std::optional<std::string> socket;  // LocalSocket
  // Why the daemon's "OK" cannot be taken as clean (it passes files over its limits, or
  // encrypted contents, without a word); empty when it can.
  std::string unsuitable;
};
ClamdConfig ParseClamdConfig(std::string_view config_text);

// A clamd on its local socket. Files go to it by descriptor (FILDES), so it reads them
// as SCAN opened them and nothing is copied.
class ClamdClient {
 public:
  explicit ClamdClient(std::string socket_path) : socket_path_(std::move(socket_path)) {}

  const std::string& SocketPath() const { return socket_path_; }

  struct Answer {
    bool answered = false;  // false: the daemon is gone (not a verdict on the file)
    Verdict verdict;
    std::string error;  // why it did not answer
  };

  // One connection for a series of requests, each answered before the next is sent, so
  // that a directory costs the daemon one connection, not one a file.
  class Session {
   public:
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // The daemon's version line; empty when it does not answer.
    std::optional<std::string> Version();
    Answer Scan(int fd);

   private:
    friend class ClamdClient;
    explicit Session(int fd) : fd_(fd) {}
    std::optional<std::string> Ask(std::string_view command, int fd_to_pass, int timeout_ms,
                                   std::string& error);
    int fd_;
    unsigned next_id_ = 1;
    std::string pending_;  // bytes read past the last answer
  };
  // A new session; empty, with `error` saying why, when nothing answers.
  std::unique_ptr<Session> Connect(std::string& error) const;

  // The version line over a connection of its own; empty when the daemon does not answer.
  std::optional<std::string> Version() const;

 private:
  std::string socket_path_;
};

}  // namespace ruk::tools::scanner

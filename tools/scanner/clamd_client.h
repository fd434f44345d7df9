#pragma once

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
  // The daemon's version line; empty when it does not answer.
  std::optional<std::string> Version() const;

  struct Answer {
    bool answered = false;  // false: the daemon is gone (not a verdict on the file)
    Verdict verdict;
    std::string error;  // why it did not answer
  };
  Answer Scan(int fd) const;

 private:
  std::string socket_path_;
};

}  // namespace ruk::tools::scanner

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
  // The daemon's version line; empty when it does not answer.
  std::optional<std::string> Version() const;

  struct Answer {
    bool answered = false;  // false: the daemon is gone (not a verdict on the file)
    Verdict verdict;
    std::string error;  // why it did not answer
  };
  Answer Scan(int fd) const;

  // Files sent down one session without waiting for each answer: the daemon takes a
  // moment to pick up each request, so requests sent one after another add up.
  class Pipeline {
   public:
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    // The daemon's version line, asked before any file is sent; empty when it does not
    // answer.
    std::optional<std::string> Version();
    // Sends a file; its answer comes from Next() under `id`. False when the daemon is gone.
    bool Send(int fd, unsigned& id, std::string& error);
    struct Reply {
      unsigned id = 0;
      Verdict verdict;
    };
    // The next answer, in the order the daemon finishes; empty when the daemon is gone.
    std::optional<Reply> Next(std::string& error);

   private:
    friend class ClamdClient;
    explicit Pipeline(int fd) : fd_(fd) {}
    int fd_;
    unsigned next_id_ = 1;
    std::string pending_;  // bytes read past the last answer
  };
  // Empty, with `error` saying why, when nothing answers.
  std::unique_ptr<Pipeline> OpenPipeline(std::string& error) const;

 private:
  std::string socket_path_;
};

}  // namespace ruk::tools::scanner

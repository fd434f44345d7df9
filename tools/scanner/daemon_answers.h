#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace ruk::tools::scanner {

// The longest answer a daemon gives in earnest: a scan answer is a session id, "fd[N]: " or
// "stream: ", and a signature name (a part of one database line, which the engine reads in
// lines of 8 KiB) or the engine's own words; the scanning service's version answer is its
// status line and the lines SCAN says of its signatures, naming two database paths at most.
// Twice the longest database line holds any of them; anything longer is not an answer.
inline constexpr std::size_t kMaxAnswerBytes = 16 * 1024;

// The answers of one connection, each up to its terminating NUL, taken in order. Every
// byte read is counted, so that the caller can tell where each answer began against the
// moments it asked (an answer that began before its question was complete is none).
class DaemonAnswers {
 public:
  explicit DaemonAnswers(int fd) : fd_(fd) {}

  enum class Failure { kNone, kTimedOut, kTooLong, kClosed, kError };
  // The next answer, within `timeout_ms` from now however its bytes arrive, or why none
  // came whole: the time ran out, it grew longer than kMaxAnswerBytes, or the connection
  // closed or failed. Failed() says which.
  base::Result<std::string> Next(int timeout_ms);
  Failure Failed() const { return failure_; }

  // Reads what has arrived without waiting; false when more is waiting than any number of
  // answers in flight could be.
  bool Drain();
  // Where the next answer begins and where the bytes read so far end, counted from the
  // connection's first byte.
  std::uint64_t NextStart() const { return taken_; }
  std::uint64_t End() const { return taken_ + pending_.size(); }
  // The bytes read of the answer that is not whole yet (for its session id).
  const std::string& Pending() const { return pending_; }

 private:
  // The answer at the front once its NUL has come within the bound; the search resumes
  // where it stopped.
  std::optional<std::string> Whole();
  // One read of what arrives within `timeout_ms` (nothing when the time runs out); the
  // failure, with Failed() saying which, when the connection closed or failed.
  base::Result<void> Receive(int timeout_ms);
  int fd_;
  std::string pending_;       // read past the answers taken
  std::size_t searched_ = 0;  // of `pending_`, the bytes known to hold no NUL
  std::uint64_t taken_ = 0;   // the bytes of the answers taken
  Failure failure_ = Failure::kNone;
};

}  // namespace ruk::tools::scanner

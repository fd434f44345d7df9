#include "tools/scanner/daemon_answers.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace ruk::tools::scanner {

namespace {

// Larger reads cost fewer calls; what is read past an answer stays for the next.
constexpr std::size_t kReadBytes = 4096;
// The answers of every request a session keeps in flight fit in this many bytes.
constexpr std::size_t kMostWaiting = 4 * kMaxAnswerBytes;

// "5 s", or "250 ms" for a time that is not whole seconds.
std::string DurationText(int milliseconds) {
  if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
  return std::to_string(milliseconds) + " ms";
}

}  // namespace

base::Result<std::string> DaemonAnswers::Next(int timeout_ms) {
  // One deadline for the whole answer, whether its bytes come all at once or never stop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  failure_ = Failure::kNone;
  for (;;) {
    if (std::optional<std::string> answer = Whole()) return std::move(*answer);
    if (searched_ > kMaxAnswerBytes) {
      failure_ = Failure::kTooLong;
      return base::Failure{
          EMSGSIZE, "an answer longer than " + std::to_string(kMaxAnswerBytes / 1024) + " KB"};
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure_ = Failure::kTimedOut;
      return base::Failure{ETIMEDOUT, "no answer in " + DurationText(timeout_ms)};
    }
    if (base::Result<void> received = Receive(static_cast<int>(left.count())); !received) {
      return std::move(received).failure();
    }
  }
}

std::optional<std::string> DaemonAnswers::Whole() {
  // The search goes on where it stopped: each byte is looked at once. No NUL at all is
  // npos, beyond any bound.
  const std::size_t end = pending_.find('\0', searched_);
  if (end > kMaxAnswerBytes) {
    searched_ = std::min(end, pending_.size());
    return std::nullopt;
  }
  std::string answer = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  searched_ = 0;
  taken_ += end + 1;
  return answer;
}

base::Result<void> DaemonAnswers::Receive(int timeout_ms) {
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) return {};  // the deadline is looked at again
    if (polled == 0) return {};
    if (polled < 0) {
      failure_ = Failure::kError;
      return base::ErrnoFailure(errno, "cannot wait for the answer");
    }
    char buffer[kReadBytes];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) {
      failure_ = Failure::kClosed;
      return base::Failure{ECONNRESET, "it closed the connection"};
    }
    if (got < 0) {
      failure_ = Failure::kError;
      return base::ErrnoFailure(errno, "cannot read the answer");
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
    return {};
  }
}

bool DaemonAnswers::Drain() {
  char buffer[kReadBytes];
  for (;;) {
    if (pending_.size() > kMostWaiting) return false;
    const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    // Nothing waiting, or a connection closed or failed: the next read says which.
    if (got <= 0) return true;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace ruk::tools::scanner

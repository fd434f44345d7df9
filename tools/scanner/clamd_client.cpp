#include "tools/scanner/clamd_client.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace ruk::tools::scanner {

namespace {

// A large archive may keep the daemon busy a while; the engine's own time limit is 120 s.
constexpr int kScanAnswerMilliseconds = 300000;
constexpr int kVersionAnswerMilliseconds = 5000;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Connects; -1 with `error` set when nothing listens there.
int Connect(const std::string& path, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "the socket path is empty or too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = ErrnoText("no socket");
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = ErrnoText("cannot connect");
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, std::string_view bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      error = ErrnoText("cannot send");
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool SendDescriptor(int socket_fd, int fd, std::string& error) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  while (sendmsg(socket_fd, &message, MSG_NOSIGNAL) != 1) {
    if (errno != EINTR) {
      error = ErrnoText("cannot pass the file");
      return false;
    }
  }
  return true;
}

// One answer, up to its terminating NUL; empty with `error` when none came.
std::optional<std::string> ReadAnswer(int fd, int timeout_ms, std::string& error) {
  std::string answer;
  char buffer[512];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, timeout_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) {
      error = polled == 0 ? "no answer in time" : ErrnoText("cannot wait for the answer");
      return std::nullopt;
    }
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got == 0 ? "it closed the connection" : ErrnoText("cannot read the answer");
      return std::nullopt;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
    const std::size_t end = answer.find('\0');
    if (end != std::string::npos) return answer.substr(0, end);
  }
}

std::optional<std::string> Ask(const std::string& path, std::string_view command, int fd_to_pass,
                               int timeout_ms, std::string& error) {
  Socket socket(Connect(path, error));
  if (socket.Get() < 0) return std::nullopt;
  if (!SendAll(socket.Get(), command, error)) return std::nullopt;
  if (fd_to_pass >= 0 && !SendDescriptor(socket.Get(), fd_to_pass, error)) return std::nullopt;
  return ReadAnswer(socket.Get(), timeout_ms, error);
}

Verdict ParseScanAnswer(std::string answer) {
  // "fd[N]: OK", "fd[N]: NAME FOUND", "fd[N]: WHY ERROR"
  const std::size_t colon = answer.find(": ");
  std::string text = colon == std::string::npos ? answer : answer.substr(colon + 2);
  if (text == "OK") return {Outcome::kClean, ""};
  constexpr std::string_view kFound = " FOUND";
  constexpr std::string_view kError = " ERROR";
  if (text.ends_with(kFound)) return FromSignatureName(text.substr(0, text.size() - kFound.size()));
  if (text.ends_with(kError)) {
    return {Outcome::kNotScanned, "clamd: " + text.substr(0, text.size() - kError.size())};
  }
  return {Outcome::kNotScanned, "clamd gave an unknown answer: " + text};
}

}  // namespace

ClamdConfig ParseClamdConfig(std::string_view config_text) {
  std::istringstream lines{std::string(config_text)};
  std::map<std::string, std::string> values;  // the last one counts, as in clamd
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key && !key.starts_with("#") && words >> value) values[key] = value;
  }
  const auto enabled = [&values](const char* key) {
    auto found = values.find(key);
    if (found == values.end()) return false;
    std::string value = found->second;
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "yes" || value == "true" || value == "1";
  };
  ClamdConfig config;
  if (auto found = values.find("LocalSocket"); found != values.end()) config.socket = found->second;
  std::vector<std::string> missing;
  if (!enabled("AlertExceedsMax")) missing.push_back("AlertExceedsMax");
  if (!enabled("AlertEncrypted")) {
    if (!enabled("AlertEncryptedArchive")) missing.push_back("AlertEncryptedArchive");
    if (!enabled("AlertEncryptedDoc")) missing.push_back("AlertEncryptedDoc");
  }
  for (const std::string& key : missing) {
    config.unsuitable += (config.unsuitable.empty() ? "" : ", ") + key;
  }
  if (!config.unsuitable.empty()) {
    config.unsuitable = "its configuration does not set " + config.unsuitable + " to yes";
  }
  return config;
}

std::optional<std::string> ClamdClient::Version() const {
  std::string error;
  std::optional<std::string> answer =
      Ask(socket_path_, std::string_view("zVERSION\0", 9), -1, kVersionAnswerMilliseconds, error);
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

ClamdClient::Answer ClamdClient::Scan(int fd) const {
  Answer result;
  std::optional<std::string> answer = Ask(socket_path_, std::string_view("zFILDES\0", 8), fd,
                                          kScanAnswerMilliseconds, result.error);
  if (!answer) return result;
  result.answered = true;
  result.verdict = ParseScanAnswer(*answer);
  return result;
}

}  // namespace ruk::tools::scanner

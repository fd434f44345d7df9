#include "tools/scanner/clamd_client.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "base/unique_fd.h"
#include "tools/scanner/limits.h"
#include "tools/scanner/service_protocol.h"

namespace ruk::tools::scanner {

namespace {

// A file the engine gives up on answers at its time limit; a daemon slower than this by
// half again is stalled, not busy.
static_assert(Deadlines{}.answer_ms >= limits::kMaxScanMilliseconds * 3 / 2);

// A stream's bytes go in chunks of this size, each after its length.
constexpr std::size_t kStreamChunk = 64 * 1024;
// clamd's answer to a stream longer than it takes; it ends the session after it.
constexpr std::string_view kStreamLimit = "INSTREAM size limit exceeded";

std::string ErrnoText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Waits for a non-blocking connect to finish; the socket is made blocking again.
bool Connected(int fd, int timeout_ms, std::string& error) {
  pollfd ready{fd, POLLOUT, 0};
  int polled;
  while ((polled = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (polled <= 0) {
    error = polled == 0 ? "no connection in time" : ErrnoText("cannot wait for the connection");
    return false;
  }
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
    errno = failure;
    error = ErrnoText("cannot connect");
    return false;
  }
  return true;
}

// Connects without blocking longer than `timeout_ms`; -1 with `error` set when nothing
// takes the connection.
int ConnectTo(const sockaddr* address, socklen_t size, int timeout_ms, std::string& error) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = ErrnoText("no socket");
    return -1;
  }
  base::UniqueFd owned(fd);
  if (connect(fd, address, size) != 0) {
    // A local daemon that no longer accepts fills its queue: EAGAIN, not a wait.
    if (errno == EAGAIN) {
      error = "it takes no more connections";
      return -1;
    }
    if (errno != EINPROGRESS && errno != EINTR) {
      error = ErrnoText("cannot connect");
      return -1;
    }
    if (!Connected(fd, timeout_ms, error)) return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = ErrnoText("cannot set up the connection");
    return -1;
  }
  return owned.Release();
}

int ConnectLocal(const std::string& path, int timeout_ms, std::string& error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    error = "the socket path is empty or too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeout_ms, error);
}

// "tcp:HOST:PORT", HOST possibly in brackets.
int ConnectRemote(const std::string& address, int timeout_ms, std::string& error) {
  const std::string rest = address.substr(4);
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
    error = "the address is not tcp:HOST:PORT";
    return -1;
  }
  std::string host = rest.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = rest.substr(colon + 1);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failure = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); failure != 0) {
    error = std::string("cannot find ") + host + ": " + gai_strerror(failure);
    return -1;
  }
  int fd = -1;
  for (const addrinfo* each = found; each != nullptr && fd < 0; each = each->ai_next) {
    fd = ConnectTo(each->ai_addr, each->ai_addrlen, timeout_ms, error);
  }
  freeaddrinfo(found);
  return fd;
}

// The socket's sends wait at most the answer's deadline (SO_SNDTIMEO): a daemon that stops
// reading in the middle of a stream costs that deadline, never a hang.
bool SendAll(int fd, std::string_view bytes, std::string& error, bool* timed_out = nullptr) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (timed_out != nullptr) *timed_out = true;
      error = "it took nothing more of what was sent in time";
      return false;
    }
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

// Sends a file's bytes as a stream: chunks after their big-endian lengths, then an empty
// one. Read through the descriptor from its start, never by name. An answer waiting before
// a chunk (the daemon takes no more of a stream longer than it allows) stops the stream
// there, `whole` false: no end is sent.
bool SendStream(int socket_fd, int fd, bool& whole, std::string& error, bool* timed_out) {
  std::vector<char> buffer(4 + kStreamChunk);
  whole = false;
  for (off_t offset = 0;;) {
    pollfd answered{socket_fd, POLLIN, 0};
    if (poll(&answered, 1, 0) > 0) return true;
    const ssize_t got = pread(fd, buffer.data() + 4, kStreamChunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = ErrnoText("cannot read the file");
      return false;
    }
    const auto size = static_cast<std::uint32_t>(got);
    buffer[0] = static_cast<char>(size >> 24);
    buffer[1] = static_cast<char>(size >> 16);
    buffer[2] = static_cast<char>(size >> 8);
    buffer[3] = static_cast<char>(size);
    if (!SendAll(socket_fd, std::string_view(buffer.data(), 4 + size), error, timed_out)) {
      return false;
    }
    if (got == 0) {
      whole = true;
      return true;
    }
    offset += got;
  }
}

// A file handed to the daemon: by descriptor to a local one, by its bytes to a remote one.
bool SendFile(DaemonKind kind, int socket_fd, int fd, bool& whole, std::string& error,
              bool* timed_out) {
  whole = true;
  if (kind == DaemonKind::kRemote) {
    return SendAll(socket_fd, std::string_view("zINSTREAM\0", 10), error, timed_out) &&
           SendStream(socket_fd, fd, whole, error, timed_out);
  }
  return SendAll(socket_fd, std::string_view("zFILDES\0", 8), error, timed_out) &&
         SendDescriptor(socket_fd, fd, error);
}

// An answer quoted in a message: its start, however long it is.
std::string Shortened(const std::string& answer) {
  constexpr std::size_t kQuoted = 60;
  return answer.size() <= kQuoted ? answer : answer.substr(0, kQuoted) + "...";
}

// How the messages name a daemon of `kind`.
std::string CalledFor(DaemonKind kind) {
  return kind == DaemonKind::kService ? "the scanning service" : "clamd";
}

// A session's answer "ID: ...": its id, empty when it has none.
std::optional<unsigned> SessionId(const std::string& answer, std::size_t& colon) {
  colon = answer.find(": ");
  const std::string id = answer.substr(0, colon);
  if (colon == std::string::npos || id.empty() || id.size() > 9 ||
      id.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::stoul(id));
}

// The connected peer is this user (the service runs as the user who started RUK).
bool PeerIsThisUser(int fd, std::string& error) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    error = ErrnoText("cannot tell who serves the socket");
    return false;
  }
  if (peer.uid != geteuid()) {
    error = "the socket is served by another user";
    return false;
  }
  return true;
}

}  // namespace

Verdict ParseScanAnswer(const std::string& answer, DaemonKind kind) {
  // "fd[N]: OK", "stream: NAME FOUND", "fd[N]: WHY ERROR"
  const std::size_t colon = answer.find(": ");
  std::string text = colon == std::string::npos ? answer : answer.substr(colon + 2);
  if (kind == DaemonKind::kService) {
    if (std::optional<Verdict> verdict = service::DecodeVerdict(text)) return *verdict;
    return {Outcome::kNotScanned, "the scanning service gave an unknown answer: " + text};
  }
  if (text == "OK") return {Outcome::kClean, ""};
  constexpr std::string_view kFound = " FOUND";
  constexpr std::string_view kError = " ERROR";
  if (text.ends_with(kFound)) return FromSignatureName(text.substr(0, text.size() - kFound.size()));
  if (text.ends_with(kError)) {
    text = text.substr(0, text.size() - kError.size());
    // A remote daemon takes streams up to a length of its own: the rest is not scanned.
    if (text.starts_with(kStreamLimit)) {
      return {Outcome::kIncomplete, "longer than clamd's stream limit"};
    }
    return {Outcome::kNotScanned, "clamd: " + text};
  }
  return {Outcome::kNotScanned, "clamd gave an unknown answer: " + text};
}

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

ClamdClient::ClamdClient(std::string address, Deadlines deadlines)
    : socket_path_(std::move(address)),
      kind_(socket_path_.starts_with("tcp:") ? DaemonKind::kRemote : DaemonKind::kClamd),
      deadlines_(deadlines) {}

ClamdClient ClamdClient::Service(std::string socket_path, Deadlines deadlines) {
  return ClamdClient(std::move(socket_path), DaemonKind::kService, deadlines);
}

std::string ClamdClient::Called() const {
  return CalledFor(kind_);
}

int ClamdClient::Connect(std::string& error) const {
  const int fd = kind_ == DaemonKind::kRemote
                     ? ConnectRemote(socket_path_, deadlines_.connect_ms, error)
                     : ConnectLocal(socket_path_, deadlines_.connect_ms, error);
  if (fd < 0) return -1;
  if (kind_ == DaemonKind::kService && !PeerIsThisUser(fd, error)) {
    close(fd);
    return -1;
  }
  const timeval send_limit{deadlines_.answer_ms / 1000, (deadlines_.answer_ms % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit) != 0) {
    error = ErrnoText("cannot set up the connection");
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> ClamdClient::Version() const {
  std::string error;
  base::UniqueFd socket(Connect(error));
  if (socket.Get() < 0 || !SendAll(socket.Get(), std::string_view("zVERSION\0", 9), error)) {
    return std::nullopt;
  }
  DaemonAnswers answers(socket.Get());
  std::optional<std::string> answer = answers.Next(deadlines_.version_ms, error);
  if (!answer || answer->empty()) return std::nullopt;
  return answer;
}

ClamdClient::Answer ClamdClient::Scan(int fd) const {
  // One file down a session of its own, under the same rules as many.
  Answer result;
  std::unique_ptr<Pipeline> pipeline = OpenPipeline(result.error);
  unsigned id = 0;
  if (!pipeline || !pipeline->Send(fd, id, result.error)) return result;
  std::optional<Pipeline::Reply> reply = pipeline->Next(result.error);
  if (!reply) return result;
  result.answered = true;
  result.verdict = reply->verdict;
  return result;
}

std::unique_ptr<ClamdClient::Pipeline> ClamdClient::OpenPipeline(std::string& error) const {
  const int fd = Connect(error);
  if (fd < 0) return nullptr;
  std::unique_ptr<Pipeline> pipeline(new Pipeline(kind_, deadlines_, fd));
  if (!SendAll(fd, std::string_view("zIDSESSION\0", 11), error)) return nullptr;
  return pipeline;
}

ClamdClient::Pipeline::~Pipeline() {
  std::string ignored;
  if (closed_.empty()) SendAll(fd_, std::string_view("zEND\0", 5), ignored);
  close(fd_);
}

bool ClamdClient::Pipeline::Arrived(std::uint64_t& end, std::string& error) {
  if (!closed_.empty()) {
    error = closed_;
    return false;
  }
  if (!answers_.Drain()) {
    Close(CalledFor(kind_) + " sent more answers than it was asked for");
    error = closed_;
    return false;
  }
  end = answers_.End();
  return true;
}

void ClamdClient::Pipeline::Close(const std::string& why) {
  closed_ = "the session was closed: " + why;
  ended_ = true;
  shutdown(fd_, SHUT_RDWR);
}

ClamdClient::Pipeline::Reply ClamdClient::Pipeline::Refused(unsigned id, const std::string& why) {
  Close(why);
  return {id, {Outcome::kIncomplete, why}};
}

std::optional<std::string> ClamdClient::Pipeline::Version(std::string& error) {
  std::uint64_t asked_at = 0;
  if (!Arrived(asked_at, error) ||
      !SendAll(fd_, std::string_view("zVERSION\0", 9), error, &timed_out_)) {
    return std::nullopt;
  }
  const std::string id = std::to_string(next_id_++) + ": ";
  const std::uint64_t start = answers_.NextStart();
  std::optional<std::string> answer = answers_.Next(
      kind_ == DaemonKind::kService ? deadlines_.service_ready_ms : deadlines_.version_ms, error);
  timed_out_ = answers_.Failed() == DaemonAnswers::Failure::kTimedOut;
  if (!answer) return std::nullopt;
  if (start < asked_at) {
    Close("an answer before the question");
    error = closed_;
    return std::nullopt;
  }
  if (!answer->starts_with(id) || answer->size() == id.size()) {
    error = "an answer that is no version";
    return std::nullopt;
  }
  return answer->substr(id.size());
}

bool ClamdClient::Pipeline::Send(int fd, unsigned& id, std::string& error) {
  Request request;
  timed_out_ = false;
  if (!Arrived(request.asked_at, error) ||
      !SendFile(kind_, fd_, fd, request.whole, error, &timed_out_)) {
    return false;
  }
  id = next_id_++;
  requests_[id] = request;
  return true;
}

std::optional<ClamdClient::Pipeline::Reply> ClamdClient::Pipeline::Next(std::string& error) {
  if (!closed_.empty()) {
    error = closed_;
    return std::nullopt;
  }
  const std::uint64_t start = answers_.NextStart();
  std::optional<std::string> answer = answers_.Next(deadlines_.answer_ms, error);
  timed_out_ = answers_.Failed() == DaemonAnswers::Failure::kTimedOut;
  std::size_t colon = 0;
  if (!answer) {
    // Refused for its length: the file its id names, or the only one it can be for. The
    // rest of it is never read.
    if (answers_.Failed() != DaemonAnswers::Failure::kTooLong) return std::nullopt;
    std::optional<unsigned> id = SessionId(answers_.Pending(), colon);
    if (!id && requests_.size() == 1) id = requests_.begin()->first;
    if (!id || !requests_.contains(*id)) return std::nullopt;
    requests_.erase(*id);
    return Refused(*id, CalledFor(kind_) + " gave " + error);
  }
  // "ID: fd[N]: ..." in a session; anything else ends it.
  const std::optional<unsigned> id = SessionId(*answer, colon);
  if (!id) {
    error = CalledFor(kind_) + ": " + Shortened(*answer);
    return std::nullopt;
  }
  const auto found = requests_.find(*id);
  if (found == requests_.end()) {
    error = "an answer to no request";
    return std::nullopt;
  }
  const Request request = found->second;
  requests_.erase(found);
  const std::string text = answer->substr(colon + 2);
  // The daemon's answer to a stream longer than it takes comes when it stops reading.
  if (text.find(kStreamLimit) != std::string::npos) {
    ended_ = true;
    return Reply{*id, ParseScanAnswer(text, kind_)};
  }
  if (start < request.asked_at) {
    return Refused(*id, CalledFor(kind_) + " answered before the file was sent");
  }
  if (!request.whole) {
    return Refused(*id, CalledFor(kind_) + " answered before the end of the file was sent");
  }
  return Reply{*id, ParseScanAnswer(text, kind_)};
}

}  // namespace ruk::tools::scanner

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

// The failure of the call that just set errno, after `what`.
base::Failure Failed(const char* what) {
  return base::ErrnoFailure(errno, what);
}

// Waits for a non-blocking connect to finish; the socket is made blocking again.
base::Result<void> Connected(int fd, int timeout_ms) {
  pollfd ready{fd, POLLOUT, 0};
  int polled;
  while ((polled = poll(&ready, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (polled == 0) return base::Failure{ETIMEDOUT, "no connection in time"};
  if (polled < 0) return Failed("cannot wait for the connection");
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
    return base::ErrnoFailure(failure, "cannot connect");
  }
  return {};
}

// Connects without blocking longer than `timeout_ms`, or says why nothing takes the
// connection.
base::Result<base::UniqueFd> ConnectTo(const sockaddr* address, socklen_t size, int timeout_ms) {
  base::UniqueFd owned(socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!owned.Valid()) return Failed("no socket");
  if (connect(owned.Get(), address, size) != 0) {
    // A local daemon that no longer accepts fills its queue: EAGAIN, not a wait.
    if (errno == EAGAIN) return base::Failure{EAGAIN, "it takes no more connections"};
    if (errno != EINPROGRESS && errno != EINTR) return Failed("cannot connect");
    if (base::Result<void> connected = Connected(owned.Get(), timeout_ms); !connected) {
      return std::move(connected).failure();
    }
  }
  const int flags = fcntl(owned.Get(), F_GETFL);
  if (flags < 0 || fcntl(owned.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Failed("cannot set up the connection");
  }
  return owned;
}

base::Result<base::UniqueFd> ConnectLocal(const std::string& path, int timeout_ms) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return base::Failure{ENAMETOOLONG, "the socket path is empty or too long"};
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return ConnectTo(reinterpret_cast<const sockaddr*>(&address), sizeof address, timeout_ms);
}

// "tcp:HOST:PORT", HOST possibly in brackets.
base::Result<base::UniqueFd> ConnectRemote(const std::string& address, int timeout_ms) {
  const std::string rest = address.substr(4);
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
    return base::Failure{EINVAL, "the address is not tcp:HOST:PORT"};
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
    return base::Failure{EHOSTUNREACH, "cannot find " + host + ": " + gai_strerror(failure)};
  }
  // The last address's failure is the one told.
  base::Result<base::UniqueFd> connected = base::Failure{EHOSTUNREACH, ""};
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    connected = ConnectTo(each->ai_addr, each->ai_addrlen, timeout_ms);
    if (connected) break;
  }
  freeaddrinfo(found);
  return connected;
}

// The socket's sends wait at most the answer's deadline (SO_SNDTIMEO): a daemon that stops
// reading in the middle of a stream costs that deadline, never a hang; that failure is
// ETIMEDOUT.
base::Result<void> SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return base::Failure{ETIMEDOUT, "it took nothing more of what was sent in time"};
    }
    if (sent <= 0) return Failed("cannot send");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

base::Result<void> SendDescriptor(int socket_fd, int fd) {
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
    if (errno != EINTR) return Failed("cannot pass the file");
  }
  return {};
}

// Sends a file's bytes as a stream: chunks after their big-endian lengths, then an empty
// one. Read through the descriptor from its start, never by name. An answer waiting before
// a chunk (the daemon takes no more of a stream longer than it allows) stops the stream
// there, `whole` false: no end is sent.
base::Result<void> SendStream(int socket_fd, int fd, bool& whole) {
  std::vector<char> buffer(4 + kStreamChunk);
  whole = false;
  for (off_t offset = 0;;) {
    pollfd answered{socket_fd, POLLIN, 0};
    if (poll(&answered, 1, 0) > 0) return {};
    const ssize_t got = pread(fd, buffer.data() + 4, kStreamChunk, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed("cannot read the file");
    const auto size = static_cast<std::uint32_t>(got);
    buffer[0] = static_cast<char>(size >> 24);
    buffer[1] = static_cast<char>(size >> 16);
    buffer[2] = static_cast<char>(size >> 8);
    buffer[3] = static_cast<char>(size);
    if (base::Result<void> sent = SendAll(socket_fd, std::string_view(buffer.data(), 4 + size));
        !sent) {
      return sent;
    }
    if (got == 0) {
      whole = true;
      return {};
    }
    offset += got;
  }
}

// A file handed to the daemon: by descriptor to a local one, by its bytes to a remote one.
base::Result<void> SendFile(DaemonKind kind, int socket_fd, int fd, bool& whole) {
  whole = true;
  const bool remote = kind == DaemonKind::kRemote;
  base::Result<void> asked = remote ? SendAll(socket_fd, std::string_view("zINSTREAM\0", 10))
                                    : SendAll(socket_fd, std::string_view("zFILDES\0", 8));
  if (!asked) return asked;
  return remote ? SendStream(socket_fd, fd, whole) : SendDescriptor(socket_fd, fd);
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
base::Result<void> PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return Failed("cannot tell who serves the socket");
  }
  if (peer.uid != geteuid()) return base::Failure{EPERM, "the socket is served by another user"};
  return {};
}

}  // namespace

// Takes an answer without its session number. The part up to the first ": " names the stream or
// descriptor and is dropped: "fd[9]: Some.Name FOUND" leaves "Some.Name FOUND", and
// FromSignatureName gets "Some.Name". Text that fits no known form becomes kNotScanned, so an odd
// answer does not pass for a finished scan.
Verdict ParseScanAnswer(const std::string& answer, DaemonKind kind) {
  // "fd[N]: OK", "stream: NAME FOUND", "fd[N]: WHY ERROR"
  const std::size_t colon = answer.find(": ");
  std::string text = colon == std::string::npos ? answer : answer.substr(colon + 2);
  // The service has its own verdict coding, so its text is not tried against clamd's forms below.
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

// Takes the socket path and checks the options that make clamd report what it could not look into.
// An empty `unsuitable` means the configuration will do; otherwise it is a phrase ready for a
// message.
ClamdConfig ParseClamdConfig(std::string_view config_text) {
  std::istringstream lines{std::string(config_text)};
  std::map<std::string, std::string> values;  // the last one counts, as in clamd
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, value;
    // The first two words of a line count; comments and keys without a value are passed over.
    if (words >> key && !key.starts_with("#") && words >> value) values[key] = value;
  }
  // An option that is not in the file counts as off.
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
  // AlertEncrypted covers archives and documents together; without it both narrower options are
  // needed. An empty configuration therefore names AlertExceedsMax, AlertEncryptedArchive and
  // AlertEncryptedDoc.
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

// `address` has been moved from by the time kind_ is set, so kind_ looks at socket_path_; this
// needs socket_path_ declared before kind_ in the class.
ClamdClient::ClamdClient(std::string address, Deadlines deadlines)
    : socket_path_(std::move(address)),
      kind_(socket_path_.starts_with("tcp:") ? DaemonKind::kRemote : DaemonKind::kClamd),
      deadlines_(deadlines) {}

// The kind is given outright, since a socket path alone cannot tell the service from clamd.
ClamdClient ClamdClient::Service(std::string socket_path, Deadlines deadlines) {
  return ClamdClient(std::move(socket_path), DaemonKind::kService, deadlines);
}

std::string ClamdClient::Called() const {
  return CalledFor(kind_);
}

base::Result<base::UniqueFd> ClamdClient::Connect() const {
  base::Result<base::UniqueFd> connected = kind_ == DaemonKind::kRemote
                                               ? ConnectRemote(socket_path_, deadlines_.connect_ms)
                                               : ConnectLocal(socket_path_, deadlines_.connect_ms);
  if (!connected) return connected;
  const int fd = connected->Get();
  if (kind_ == DaemonKind::kService) {
    if (base::Result<void> peer = PeerIsThisUser(fd); !peer) return std::move(peer).failure();
  }
  const timeval send_limit{deadlines_.answer_ms / 1000, (deadlines_.answer_ms % 1000) * 1000};
  if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit) != 0) {
    return Failed("cannot set up the connection");
  }
  return connected;
}

base::Result<std::string> ClamdClient::Version() const {
  base::Result<base::UniqueFd> socket = Connect();
  if (!socket) return std::move(socket).failure();
  if (base::Result<void> asked = SendAll(socket->Get(), std::string_view("zVERSION\0", 9));
      !asked) {
    return std::move(asked).failure();
  }
  DaemonAnswers answers(socket->Get());
  base::Result<std::string> answer = answers.Next(deadlines_.version_ms);
  if (answer && answer->empty()) return base::Failure{EPROTO, "an empty answer"};
  return answer;
}

base::Result<Verdict> ClamdClient::Scan(int fd) const {
  // One file down a session of its own, under the same rules as many.
  base::Result<std::unique_ptr<Pipeline>> pipeline = OpenPipeline();
  if (!pipeline) return std::move(pipeline).failure();
  if (base::Result<unsigned> sent = (*pipeline)->Send(fd); !sent) return std::move(sent).failure();
  base::Result<Pipeline::Reply> reply = (*pipeline)->Next();
  if (!reply) return std::move(reply).failure();
  return reply->verdict;
}

base::Result<std::unique_ptr<ClamdClient::Pipeline>> ClamdClient::OpenPipeline() const {
  base::Result<base::UniqueFd> connected = Connect();
  if (!connected) return std::move(connected).failure();
  const int fd = connected->Release();
  std::unique_ptr<Pipeline> pipeline(new Pipeline(kind_, deadlines_, fd));
  if (base::Result<void> asked = SendAll(fd, std::string_view("zIDSESSION\0", 11)); !asked) {
    return std::move(asked).failure();
  }
  return pipeline;
}

ClamdClient::Pipeline::~Pipeline() {
  // Said on the way out: a daemon gone already has nothing more to be told.
  if (closed_.empty()) static_cast<void>(SendAll(fd_, std::string_view("zEND\0", 5)));
  close(fd_);
}

base::Result<std::uint64_t> ClamdClient::Pipeline::Arrived() {
  if (!closed_.empty()) return base::Failure{ECONNABORTED, closed_};
  if (!answers_.Drain()) {
    Close(CalledFor(kind_) + " sent more answers than it was asked for");
    return base::Failure{EPROTO, closed_};
  }
  return answers_.End();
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

base::Result<std::string> ClamdClient::Pipeline::Version() {
  const base::Result<std::uint64_t> asked_at = Arrived();
  if (!asked_at) return asked_at.failure();
  if (base::Result<void> asked = SendAll(fd_, std::string_view("zVERSION\0", 9)); !asked) {
    timed_out_ = asked.failure().errno_value == ETIMEDOUT;
    return std::move(asked).failure();
  }
  const std::string id = std::to_string(next_id_++) + ": ";
  const std::uint64_t start = answers_.NextStart();
  base::Result<std::string> answer = answers_.Next(
      kind_ == DaemonKind::kService ? deadlines_.service_ready_ms : deadlines_.version_ms);
  timed_out_ = answers_.Failed() == DaemonAnswers::Failure::kTimedOut;
  if (!answer) return answer;
  if (start < *asked_at) {
    Close("an answer before the question");
    return base::Failure{EPROTO, closed_};
  }
  if (!answer->starts_with(id) || answer->size() == id.size()) {
    return base::Failure{EPROTO, "an answer that is no version"};
  }
  return answer->substr(id.size());
}

base::Result<unsigned> ClamdClient::Pipeline::Send(int fd) {
  Request request;
  timed_out_ = false;
  const base::Result<std::uint64_t> asked_at = Arrived();
  if (!asked_at) return asked_at.failure();
  request.asked_at = *asked_at;
  if (base::Result<void> sent = SendFile(kind_, fd_, fd, request.whole); !sent) {
    timed_out_ = sent.failure().errno_value == ETIMEDOUT;
    return std::move(sent).failure();
  }
  const unsigned id = next_id_++;
  requests_[id] = request;
  return id;
}

base::Result<ClamdClient::Pipeline::Reply> ClamdClient::Pipeline::Next() {
  if (!closed_.empty()) return base::Failure{ECONNABORTED, closed_};
  const std::uint64_t start = answers_.NextStart();
  base::Result<std::string> answer = answers_.Next(deadlines_.answer_ms);
  timed_out_ = answers_.Failed() == DaemonAnswers::Failure::kTimedOut;
  std::size_t colon = 0;
  if (!answer) {
    // Refused for its length: the file its id names, or the only one it can be for. The
    // rest of it is never read.
    if (answers_.Failed() != DaemonAnswers::Failure::kTooLong) return std::move(answer).failure();
    std::optional<unsigned> id = SessionId(answers_.Pending(), colon);
    if (!id && requests_.size() == 1) id = requests_.begin()->first;
    if (!id || !requests_.contains(*id)) return std::move(answer).failure();
    requests_.erase(*id);
    return Refused(*id, CalledFor(kind_) + " gave " + answer.failure().words);
  }
  // "ID: fd[N]: ..." in a session; anything else ends it.
  const std::optional<unsigned> id = SessionId(*answer, colon);
  if (!id) return base::Failure{EPROTO, CalledFor(kind_) + ": " + Shortened(*answer)};
  const auto found = requests_.find(*id);
  if (found == requests_.end()) return base::Failure{EPROTO, "an answer to no request"};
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

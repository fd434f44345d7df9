#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"
#include "tools/scanner/daemon_answers.h"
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

// How long a daemon is waited for. Every wait is bounded, so a daemon that stops answering
// costs one deadline, never a hang.
struct Deadlines {
  int connect_ms = 5000;
  int version_ms = 5000;
  // RUK's scanning service answers its first question once its engine is loaded.
  int service_ready_ms = 180000;
  // Per file: well above the engine's own time limit (limits::kMaxScanMilliseconds).
  int answer_ms = 180000;
};

// Which kind of daemon is asked.
enum class DaemonKind {
  kClamd,    // a clamd on its local socket
  kRemote,   // a clamd on another machine, "tcp:HOST:PORT"
  kService,  // RUK's own scanning service, for one scan pass
};

// A daemon speaking clamd's protocol. Files go to a local one by descriptor (FILDES), so
// it reads them as SCAN opened them and nothing is copied; to a remote one their bytes go
// by INSTREAM, read through the same descriptor.
class ClamdClient {
 public:
  // "tcp:HOST:PORT" names a remote clamd, anything else a local socket.
  explicit ClamdClient(std::string address, Deadlines deadlines = {});
  // RUK's scanning service on its socket: its peer must be this user.
  static ClamdClient Service(std::string socket_path, Deadlines deadlines = {});

  const std::string& SocketPath() const { return socket_path_; }
  DaemonKind Kind() const { return kind_; }
  const Deadlines& Waits() const { return deadlines_; }
  // How the messages name it: "clamd" or "the scanning service".
  std::string Called() const;
  // The daemon's version line, or why it does not answer.
  base::Result<std::string> Version() const;

  // The file's verdict, or why the daemon did not answer (it is gone: not a verdict on
  // the file).
  base::Result<Verdict> Scan(int fd) const;

  // Files sent down one session without waiting for each answer: the daemon takes a
  // moment to pick up each request, so requests sent one after another add up. An answer
  // counts only once its request is complete: one that began before (a stream's end not
  // yet sent, or the request not yet made) leaves its file not fully scanned, and the
  // session is closed; only a remote daemon's stream limit may be answered early.
  class Pipeline {
   public:
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    // The daemon's version line, asked before any file is sent, or why it does not answer.
    base::Result<std::string> Version();
    // The last wait ran out of time (the daemon is there but stalled).
    bool TimedOut() const { return timed_out_; }
    // The session is over after its last answer: the daemon ended it (a stream longer
    // than it takes), or it was closed here after an answer out of turn.
    bool Ended() const { return ended_; }
    // Sends a file; its answer comes from Next() under the id returned. A failure when the
    // daemon is gone.
    base::Result<unsigned> Send(int fd);
    struct Reply {
      unsigned id = 0;
      Verdict verdict;
    };
    // The next answer, in the order the daemon finishes; a failure when the daemon is gone.
    base::Result<Reply> Next();

   private:
    friend class ClamdClient;
    Pipeline(DaemonKind kind, Deadlines deadlines, int fd)
        : kind_(kind), deadlines_(deadlines), fd_(fd), answers_(fd) {}
    // Where the bytes read end once what has arrived is read; a failure when more has
    // arrived than answers to every request in flight could be (the session is closed).
    base::Result<std::uint64_t> Arrived();
    void Close(const std::string& why);
    // The reply to request `id` whose answer is out of turn or refused.
    Reply Refused(unsigned id, const std::string& why);
    DaemonKind kind_;
    Deadlines deadlines_;
    int fd_;
    DaemonAnswers answers_;
    bool timed_out_ = false;
    bool ended_ = false;
    std::string closed_;  // why the session was closed here; empty while it is open
    unsigned next_id_ = 1;
    // A request sent and not answered: where the bytes read ended when it was made (none
    // waiting then), and whether all of it went (a stream stops when an answer comes).
    struct Request {
      std::uint64_t asked_at = 0;
      bool whole = true;
    };
    std::map<unsigned, Request> requests_;
  };
  // A session, or why nothing answers.
  base::Result<std::unique_ptr<Pipeline>> OpenPipeline() const;

 private:
  ClamdClient(std::string address, DaemonKind kind, Deadlines deadlines)
      : socket_path_(std::move(address)), kind_(kind), deadlines_(deadlines) {}
  // A connected socket, or why nothing answers there.
  base::Result<base::UniqueFd> Connect() const;

  std::string socket_path_;
  DaemonKind kind_ = DaemonKind::kClamd;
  Deadlines deadlines_;
};

// A scan answer's verdict ("fd[N]: ..." or "stream: ..."), as `kind` words it.
Verdict ParseScanAnswer(const std::string& answer, DaemonKind kind);

}  // namespace ruk::tools::scanner

#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/scanner/clamd_client.h"
#include "tools/scanner/engine.h"
#include "tools/scanner/verdict.h"

namespace ruk::tools::scanner {

struct Database {
  std::string path;        // a database file or a directory of them; empty: libclamav's own
  bool test_only = false;  // holds only the test signature: said in a warning
};

// Where signatures may come from: a running clamd first, else RUK's scanning service of
// the scan pass, else the first database that loads, in order.
struct SignatureSources {
  std::optional<std::string> clamd_socket;  // a local socket, or "tcp:HOST:PORT"
  // Why that daemon may not be relied on; when set, it is only asked whether it runs, so
  // that the run says why it is passed over.
  std::string clamd_unsuitable;
  // The socket is the one clamd's configuration file names, not one asked for: a daemon
  // not running there is passed over without a word.
  bool clamd_configured = false;
  // The scanning service's socket; a daemon it finds unresponsive is marked beside it,
  // and not asked again during the pass.
  std::optional<std::string> service_socket;
  Deadlines deadlines;
  std::vector<Database> databases;
};

// The first of `databases` that loads, with the lines a run says of it (`say`), or why
// none does.
base::Result<std::shared_ptr<const Engine>> LoadFirst(
    const std::vector<Database>& databases, const std::function<void(const std::string&)>& say);

// The signatures one run scans with. A daemon that stops answering in the middle of a
// run is replaced by a database loaded here; a file is never counted as clean because
// no signature could be had for it.
class Signatures {
 public:
  using Say = std::function<void(const std::string& line)>;
  Signatures(SignatureSources sources, Say say)
      : sources_(std::move(sources)), say_(std::move(say)) {}

  // Picks the source and says which (and how many signatures), or why there is none.
  base::Result<void> Open();

  // The daemon the signatures come from; empty when they are loaded here.
  std::shared_ptr<const ClamdClient> Daemon();
  // The session Open() asked the daemon's version on, for the files to follow; empty
  // when taken already.
  std::unique_ptr<ClamdClient::Pipeline> TakePipeline();
  // Called when `clamd` no longer answers (`timed_out`: it is there but stalled): the
  // first to notice loads a database.
  void DaemonGone(const std::shared_ptr<const ClamdClient>& clamd, const std::string& error,
                  bool timed_out = false);

  // Scans files for one thread.
  class Channel {
   public:
    explicit Channel(Signatures& signatures) : signatures_(signatures) {}
    // The file's verdict; `fd` is an open regular file, `name` its name for messages.
    Verdict Scan(int fd, const std::string& name);

   private:
    Signatures& signatures_;
  };

 private:
  base::Result<void> LoadHere();
  // Says that the clamd asked for cannot be used, and why.
  void SayUnavailable(const ClamdClient& clamd, const std::string& why);
  // The scanning service, when it answers with an engine, or why not.
  base::Result<void> OpenService();
  // A daemon found stalled is marked for the runs after this one in the same pass.
  void MarkStalled(DaemonKind kind);

  SignatureSources sources_;
  Say say_;
  std::mutex mutex_;  // over the sources, which change when a daemon goes away
  std::shared_ptr<const ClamdClient> clamd_;
  std::unique_ptr<ClamdClient::Pipeline> pipeline_;
  std::shared_ptr<const Engine> engine_;
};

}  // namespace ruk::tools::scanner

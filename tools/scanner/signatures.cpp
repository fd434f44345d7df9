/*
 * Decides what scans the files and replaces it when it fails. Open() tries clamd, then the
 * scanning service, then a database loaded into this process, and stops at the first that works. A
 * daemon of either kind is held in clamd_ with its pipeline, a local engine in engine_.
 * Channel::Scan asks the daemon while there is one; when it fails, DaemonGone drops it and loads
 * an engine, and the same file is scanned again with that. Once channels are running, mutex_
 * guards these three members.
 */
#include "tools/scanner/signatures.h"

#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <utility>

#include "tools/scanner/service_protocol.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

// Tries the databases in order and stops at the first that loads. Failures are not said at once
// but joined in `earlier`: if A and B both fail, the result's words are "A: why; B: why".
base::Result<std::shared_ptr<const Engine>> LoadFirst(
    const std::vector<Database>& databases, const std::function<void(const std::string&)>& say) {
  std::string earlier;  // why the databases before the one loaded were passed over
  for (const Database& database : databases) {
    // libclamav's directory is asked of libclamav only now, loading it.
    const std::string path = database.path.empty() ? Engine::SystemDirectory() : database.path;
    base::Result<Engine::Loaded> load = Engine::Load(path);
    if (!load) {
      if (!earlier.empty()) earlier += "; ";
      earlier += (path.empty() ? std::string("libclamav's database") : Escaped(path)) + ": " +
                 load.failure().words;
      continue;
    }
    Engine::Loaded& loaded = *load;
    const unsigned count = loaded.engine->Signatures();
    say("Signatures: " + Escaped(path) + ", " + std::to_string(count) +
        (count == 1 ? " signature" : " signatures"));
    if (!loaded.warning.empty()) say(Escaped(loaded.warning));
    // With only the test signature, a scan that finds nothing proves little, so the warning also
    // gives the reasons the earlier databases were passed over.
    if (database.test_only) {
      say("Warning: only the EICAR test signature is loaded" +
          (earlier.empty() ? std::string() : " (" + earlier + ")"));
    }
    return std::shared_ptr<const Engine>(std::move(loaded.engine));
  }
  return base::Failure{ENOENT, databases.empty() ? "no signature database is known" : earlier};
}

// Takes no lock while setting the members, so it must finish before channels start scanning. Each
// daemon that cannot be used falls through to the next choice, and only a failed local load makes
// the whole call fail.
base::Result<void> Signatures::Open() {
  const auto pass = sources_.service_socket
                        ? std::optional<service::PassDirectory>(*sources_.service_socket)
                        : std::nullopt;
  if (sources_.clamd_socket) {
    auto client = std::make_shared<const ClamdClient>(*sources_.clamd_socket, sources_.deadlines);
    // A mark left by an earlier run spares this one from waiting for the same timeout again.
    if (pass && pass->Has(service::Mark::kClamdUnresponsive)) {
      say_("Not using the clamd at " + Escaped(client->SocketPath()) +
           ": it stopped answering earlier in this scan pass");
    } else if (base::Result<std::unique_ptr<ClamdClient::Pipeline>> opened = client->OpenPipeline();
               opened) {
      std::unique_ptr<ClamdClient::Pipeline>& pipeline = *opened;
      const base::Result<std::string> version = pipeline->Version();
      // Only a timeout leaves a mark; a daemon that fails in another way is tried again by the
      // next run.
      if (!version && pipeline->TimedOut()) MarkStalled(DaemonKind::kClamd);
      // An unsuitable clamd is mentioned only once it has answered, so one that is not running
      // causes no such line.
      if (version && !sources_.clamd_unsuitable.empty()) {
        say_("Not using the clamd at " + Escaped(client->SocketPath()) + ": " +
             sources_.clamd_unsuitable);
      } else if (version) {
        say_("Signatures: those of the running clamd at " + Escaped(client->SocketPath()) + " (" +
             Escaped(*version) + ")");
        // The pipeline that answered the version is kept for TakePipeline(), so the scan can go on
        // over the same connection.
        clamd_ = client;
        pipeline_ = std::move(pipeline);
        return {};
      } else {
        SayUnavailable(*client, version.failure().words);
      }
    } else {
      SayUnavailable(*client, opened.failure().words);
    }
  }
  if (sources_.service_socket) {
    const base::Result<void> service = OpenService();
    if (service) return {};
    say_("The scanning service is not available (" + service.failure().words +
         "); loading the signatures here");
  }
  return LoadHere();
}

void Signatures::SayUnavailable(const ClamdClient& clamd, const std::string& why) {
  // A daemon only clamd's configuration names may simply not be running.
  if (sources_.clamd_configured) return;
  say_("The clamd at " + Escaped(clamd.SocketPath()) + " is not available (" + Escaped(why) + ")");
}

// Accepts the service only after its version answer has been checked; clamd_ and pipeline_ are
// untouched on every failure, which leaves Open() free to load here.
base::Result<void> Signatures::OpenService() {
  service::PassDirectory pass(*sources_.service_socket);
  if (pass.Has(service::Mark::kServiceUnresponsive)) {
    return base::Failure{ETIMEDOUT, "it stopped answering earlier in this scan pass"};
  }
  auto client = std::make_shared<const ClamdClient>(
      ClamdClient::Service(*sources_.service_socket, sources_.deadlines));
  base::Result<std::unique_ptr<ClamdClient::Pipeline>> opened = client->OpenPipeline();
  if (!opened) return std::move(opened).failure();
  std::unique_ptr<ClamdClient::Pipeline>& pipeline = *opened;
  base::Result<std::string> version = pipeline->Version();
  if (!version) {
    if (pipeline->TimedOut()) MarkStalled(DaemonKind::kService);
    return std::move(version).failure();
  }
  // Its first line says what it is, the others are what a load here would have said.
  std::vector<std::string> lines;
  std::istringstream text(*version);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // This is the service reporting that its own load failed; its second line becomes the reason. It
  // must be tested before the check below, which would call the answer foreign.
  if (lines.size() >= 2 && lines[0] == service::kNoEngine) return base::Failure{0, lines[1]};
  // A successful LoadFirst says at least one line, so a ready service answers with two or more.
  if (lines.size() < 2 || lines[0] != service::kReady) {
    return base::Failure{EPROTO, "it is not RUK's scanning service"};
  }
  for (std::size_t i = 1; i < lines.size(); ++i) say_(lines[i]);
  // From here the service is treated as clamd is; only Kind() tells them apart.
  clamd_ = client;
  pipeline_ = std::move(pipeline);
  return {};
}

void Signatures::MarkStalled(DaemonKind kind) {
  // The marks live beside the service's socket, so without one there is nowhere to keep them.
  if (!sources_.service_socket) return;
  service::PassDirectory(*sources_.service_socket)
      .Set(kind == DaemonKind::kService ? service::Mark::kServiceUnresponsive
                                        : service::Mark::kClamdUnresponsive);
}

// Locks nothing itself: DaemonGone calls it with mutex_ held, Open() before scanning starts. A
// failure clears engine_, and Channel::Scan then answers kNotScanned.
base::Result<void> Signatures::LoadHere() {
  base::Result<std::shared_ptr<const Engine>> loaded = LoadFirst(sources_.databases, say_);
  if (!loaded) {
    engine_.reset();
    return std::move(loaded).failure();
  }
  engine_ = std::move(loaded).value();
  return {};
}

std::shared_ptr<const ClamdClient> Signatures::Daemon() {
  std::lock_guard lock(mutex_);
  return clamd_;
}

// Hands the pipeline over once; later calls get null, as do calls made when no daemon was opened.
std::unique_ptr<ClamdClient::Pipeline> Signatures::TakePipeline() {
  std::lock_guard lock(mutex_);
  return std::move(pipeline_);
}

// Holds mutex_ through the whole load, so channels that need the engine wait for it instead of
// finding none.
void Signatures::DaemonGone(const std::shared_ptr<const ClamdClient>& clamd,
                            const std::string& error, bool timed_out) {
  std::lock_guard lock(mutex_);
  // If two channels fail on the same daemon together, the second gets the lock after clamd_ was
  // cleared, sees the difference and returns, so the load happens once.
  if (clamd_ != clamd) return;  // another channel did it
  if (timed_out) MarkStalled(clamd->Kind());
  const std::string called =
      clamd->Kind() == DaemonKind::kService ? "The scanning service" : "clamd";
  say_(called + " stopped answering (" + error + "); loading the signatures here");
  clamd_.reset();
  pipeline_.reset();
  if (const base::Result<void> loaded = LoadHere(); !loaded) {
    say_("No signature database could be loaded: " + loaded.failure().words);
  }
}

Verdict Signatures::Channel::Scan(int fd, const std::string& name) {
  // The pointer is copied under the lock and used outside it: scans can overlap, and the client
  // stays alive even if another channel drops it meanwhile.
  std::shared_ptr<const ClamdClient> clamd;
  {
    std::lock_guard lock(signatures_.mutex_);
    clamd = signatures_.clamd_;
  }
  if (clamd) {
    base::Result<Verdict> answer = clamd->Scan(fd);
    if (answer) return std::move(answer).value();
    // Returns once an engine is loaded or the load has failed, so engine_ must be read after it,
    // not before.
    signatures_.DaemonGone(clamd, answer.failure().words);
  }
  std::shared_ptr<const Engine> engine;
  {
    std::lock_guard lock(signatures_.mutex_);
    engine = signatures_.engine_;
  }
  if (!engine) return {Outcome::kNotScanned, "no signatures to scan with"};
  // The daemon may have moved the shared file offset.
  if (lseek(fd, 0, SEEK_SET) != 0) return {Outcome::kNotScanned, "cannot read it from the start"};
  return engine->Scan(fd, name);
}

}  // namespace ruk::tools::scanner

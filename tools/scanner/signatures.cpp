#include "tools/scanner/signatures.h"

#include <unistd.h>

#include <sstream>

#include "tools/scanner/service_protocol.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

std::shared_ptr<const Engine> LoadFirst(const std::vector<Database>& databases,
                                        const std::function<void(const std::string&)>& say,
                                        std::string& failure) {
  std::string earlier;  // why the databases before the one loaded were passed over
  for (const Database& database : databases) {
    // libclamav's directory is asked of libclamav only now, loading it.
    const std::string path = database.path.empty() ? Engine::SystemDirectory() : database.path;
    Engine::Loaded loaded = Engine::Load(path);
    if (!loaded.engine) {
      if (!earlier.empty()) earlier += "; ";
      earlier += (path.empty() ? std::string("libclamav's database") : Escaped(path)) + ": " +
                 loaded.error;
      continue;
    }
    const unsigned count = loaded.engine->Signatures();
    say("Signatures: " + Escaped(path) + ", " + std::to_string(count) +
        (count == 1 ? " signature" : " signatures"));
    if (!loaded.warning.empty()) say(Escaped(loaded.warning));
    if (database.test_only) {
      say("Warning: only the EICAR test signature is loaded" +
          (earlier.empty() ? std::string() : " (" + earlier + ")"));
    }
    return std::move(loaded.engine);
  }
  failure = databases.empty() ? "no signature database is known" : earlier;
  return nullptr;
}

bool Signatures::Open() {
  const auto pass = sources_.service_socket
                        ? std::optional<service::PassDirectory>(*sources_.service_socket)
                        : std::nullopt;
  if (sources_.clamd_socket) {
    auto client = std::make_shared<const ClamdClient>(*sources_.clamd_socket, sources_.deadlines);
    std::string error;
    if (pass && pass->Has(service::Mark::kClamdUnresponsive)) {
      say_("Not using the clamd at " + Escaped(client->SocketPath()) +
           ": it stopped answering earlier in this scan pass");
    } else if (std::unique_ptr<ClamdClient::Pipeline> pipeline = client->OpenPipeline(error)) {
      const std::optional<std::string> version = pipeline->Version(error);
      if (!version && pipeline->TimedOut()) MarkStalled(DaemonKind::kClamd);
      if (version && !sources_.clamd_unsuitable.empty()) {
        say_("Not using the clamd at " + Escaped(client->SocketPath()) + ": " +
             sources_.clamd_unsuitable);
      } else if (version) {
        say_("Signatures: those of the running clamd at " + Escaped(client->SocketPath()) + " (" +
             Escaped(*version) + ")");
        clamd_ = client;
        pipeline_ = std::move(pipeline);
        return true;
      } else {
        SayUnavailable(*client, error);
      }
    } else {
      SayUnavailable(*client, error);
    }
  }
  if (sources_.service_socket) {
    std::string why;
    if (OpenService(why)) return true;
    say_("The scanning service is not available (" + why + "); loading the signatures here");
  }
  return LoadHere();
}

void Signatures::SayUnavailable(const ClamdClient& clamd, const std::string& why) {
  // A daemon only clamd's configuration names may simply not be running.
  if (sources_.clamd_configured) return;
  say_("The clamd at " + Escaped(clamd.SocketPath()) + " is not available (" + Escaped(why) + ")");
}

bool Signatures::OpenService(std::string& why) {
  service::PassDirectory pass(*sources_.service_socket);
  if (pass.Has(service::Mark::kServiceUnresponsive)) {
    why = "it stopped answering earlier in this scan pass";
    return false;
  }
  auto client = std::make_shared<const ClamdClient>(
      ClamdClient::Service(*sources_.service_socket, sources_.deadlines));
  std::unique_ptr<ClamdClient::Pipeline> pipeline = client->OpenPipeline(why);
  if (!pipeline) return false;
  const std::optional<std::string> version = pipeline->Version(why);
  if (!version) {
    if (pipeline->TimedOut()) MarkStalled(DaemonKind::kService);
    return false;
  }
  // Its first line says what it is, the others are what a load here would have said.
  std::vector<std::string> lines;
  std::istringstream text(*version);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  if (lines.size() >= 2 && lines[0] == service::kNoEngine) {
    why = lines[1];
    return false;
  }
  if (lines.size() < 2 || lines[0] != service::kReady) {
    why = "it is not RUK's scanning service";
    return false;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) say_(lines[i]);
  clamd_ = client;
  pipeline_ = std::move(pipeline);
  return true;
}

void Signatures::MarkStalled(DaemonKind kind) {
  if (!sources_.service_socket) return;
  service::PassDirectory(*sources_.service_socket)
      .Set(kind == DaemonKind::kService ? service::Mark::kServiceUnresponsive
                                        : service::Mark::kClamdUnresponsive);
}

bool Signatures::LoadHere() {
  engine_ = LoadFirst(sources_.databases, say_, failure_);
  return engine_ != nullptr;
}

std::shared_ptr<const ClamdClient> Signatures::Daemon() {
  std::lock_guard lock(mutex_);
  return clamd_;
}

std::unique_ptr<ClamdClient::Pipeline> Signatures::TakePipeline() {
  std::lock_guard lock(mutex_);
  return std::move(pipeline_);
}

void Signatures::DaemonGone(const std::shared_ptr<const ClamdClient>& clamd,
                            const std::string& error, bool timed_out) {
  std::lock_guard lock(mutex_);
  if (clamd_ != clamd) return;  // another channel did it
  if (timed_out) MarkStalled(clamd->Kind());
  const std::string called =
      clamd->Kind() == DaemonKind::kService ? "The scanning service" : "clamd";
  say_(called + " stopped answering (" + error + "); loading the signatures here");
  clamd_.reset();
  pipeline_.reset();
  if (!LoadHere()) say_("No signature database could be loaded: " + failure_);
}

Verdict Signatures::Channel::Scan(int fd, const std::string& name) {
  std::shared_ptr<const ClamdClient> clamd;
  {
    std::lock_guard lock(signatures_.mutex_);
    clamd = signatures_.clamd_;
  }
  if (clamd) {
    ClamdClient::Answer answer = clamd->Scan(fd);
    if (answer.answered) return answer.verdict;
    signatures_.DaemonGone(clamd, answer.error);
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

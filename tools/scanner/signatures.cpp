#include "tools/scanner/signatures.h"

#include <unistd.h>

#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

bool Signatures::Open() {
  if (sources_.clamd_socket) {
    auto client = std::make_shared<const ClamdClient>(*sources_.clamd_socket);
    std::string error;
    std::unique_ptr<ClamdClient::Pipeline> pipeline = client->OpenPipeline(error);
    const std::optional<std::string> version = pipeline ? pipeline->Version() : std::nullopt;
    if (version && !sources_.clamd_unsuitable.empty()) {
      say_("Not using the clamd at " + Escaped(client->SocketPath()) + ": " +
           sources_.clamd_unsuitable);
    } else if (version) {
      say_("Signatures: those of the running clamd at " + Escaped(client->SocketPath()) + " (" +
           Escaped(*version) + ")");
      clamd_ = client;
      pipeline_ = std::move(pipeline);
      return true;
    }
  }
  return LoadHere();
}

bool Signatures::LoadHere() {
  std::string earlier;  // why the databases before the one loaded were passed over
  for (const Database& database : sources_.databases) {
    Engine::Loaded loaded = Engine::Load(database.path);
    if (!loaded.engine) {
      if (!earlier.empty()) earlier += "; ";
      earlier += Escaped(database.path) + ": " + loaded.error;
      continue;
    }
    engine_ = std::move(loaded.engine);
    const unsigned count = engine_->Signatures();
    say_("Signatures: " + Escaped(database.path) + ", " + std::to_string(count) +
         (count == 1 ? " signature" : " signatures"));
    if (database.test_only) {
      say_("Warning: only the EICAR test signature is loaded" +
           (earlier.empty() ? std::string() : " (" + earlier + ")"));
    }
    return true;
  }
  failure_ = sources_.databases.empty() ? "no signature database is known" : earlier;
  return false;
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
                            const std::string& error) {
  std::lock_guard lock(mutex_);
  if (clamd_ != clamd) return;  // another channel did it
  say_("clamd stopped answering (" + error + "); loading the signatures here");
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

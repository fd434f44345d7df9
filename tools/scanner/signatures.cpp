#include "tools/scanner/signatures.h"

#include <unistd.h>

#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

bool Signatures::Open() {
  if (sources_.clamd_socket) {
    ClamdClient client(*sources_.clamd_socket);
    std::optional<std::string> version = client.Version();
    if (version && !sources_.clamd_unsuitable.empty()) {
      say_("Not using the clamd at " + Escaped(client.SocketPath()) + ": " +
           sources_.clamd_unsuitable);
    } else if (version) {
      say_("Signatures: those of the running clamd at " + Escaped(client.SocketPath()) + " (" +
           Escaped(*version) + ")");
      clamd_ = std::make_shared<const ClamdClient>(std::move(client));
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

Verdict Signatures::Scan(int fd, const std::string& name) {
  std::shared_ptr<const ClamdClient> clamd;
  {
    std::lock_guard lock(mutex_);
    clamd = clamd_;
  }
  if (clamd) {
    ClamdClient::Answer answer = clamd->Scan(fd);
    if (answer.answered) return answer.verdict;
    std::lock_guard lock(mutex_);
    if (clamd_ == clamd) {  // the first thread to notice replaces it
      say_("clamd stopped answering (" + answer.error + "); loading the signatures here");
      clamd_.reset();
      if (!LoadHere()) say_("No signature database could be loaded: " + failure_);
    }
  }
  std::shared_ptr<const Engine> engine;
  {
    std::lock_guard lock(mutex_);
    engine = engine_;
  }
  if (!engine) return {Outcome::kNotScanned, "no signatures to scan with"};
  // The daemon may have moved the shared file offset.
  if (lseek(fd, 0, SEEK_SET) != 0) return {Outcome::kNotScanned, "cannot read it from the start"};
  return engine->Scan(fd, name);
}

}  // namespace ruk::tools::scanner

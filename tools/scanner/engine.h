#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "tools/scanner/verdict.h"

struct cl_engine;

namespace ruk::tools::scanner {

// A libclamav engine with the limits of limits.h and the signatures of one database (a
// file or a directory of them), compiled and ready to scan.
class Engine {
 public:
  struct Loaded {
    std::unique_ptr<Engine> engine;
    std::string warning;  // what the run should say of it beside its signatures
  };
  // An empty database is refused: an engine without signatures finds every file clean. The
  // engine unpacks into the temporary directory temporary_directory.h chooses: libclamav
  // passes a file as clean when it cannot make its directory for the scan. A failure when
  // the database gave no usable signature.
  static base::Result<Loaded> Load(const std::string& database);
  // libclamav's own database directory; empty when libclamav cannot be loaded.
  static std::string SystemDirectory();

  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  unsigned Signatures() const { return signatures_; }
  // Scans an open regular file, archives inside it included; `name` is for the engine's
  // own messages only.
  Verdict Scan(int fd, const std::string& name) const;

 private:
  Engine(cl_engine* engine, unsigned signatures) : engine_(engine), signatures_(signatures) {}
  cl_engine* engine_;
  unsigned signatures_;
};

}  // namespace ruk::tools::scanner

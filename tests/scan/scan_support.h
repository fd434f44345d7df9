#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ruk::testing::scan {

// The public 68-byte test string every scanner detects.
inline constexpr const char* kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// A ZIP archive holding the given entries (name, bytes).
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries);

// One run of the built SCAN.
struct ScanResult {
  int status = -1;
  std::string out, err;
  std::vector<std::string> Lines() const;
  // The names of the lines "<kind>: NAME -- ...", e.g. kind "Infected".
  std::set<std::string> Named(const std::string& kind) const;
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// SCAN's lines with their fitted continuations joined again.
std::string Joined(std::string out);

// RUK's own test database, copied once to a short path that every user can read: the
// build tree may sit at any depth (SCAN's lines name the database) or below a directory only
// its owner may enter.
const std::string& TestDatabase();

// Runs SCAN with the given arguments; `environment` entries replace or add variables, an
// empty optional removes one. Without a say, tests never reach a daemon by accident.
// `prefix` runs it through another program (setpriv to an unprivileged user); SCAN is then a
// copy every user can reach, wherever the build tree sits.
ScanResult RunScanTool(const std::vector<std::string>& args,
                       std::map<std::string, std::optional<std::string>> environment = {},
                       const std::vector<std::string>& prefix = {});

// A real clamd on a socket of its own, with the database of `database_directory`.
class Clamd {
 public:
  static bool Installed();
  explicit Clamd(const std::string& database_directory);
  // Listening on TCP at 127.0.0.1 as well, on a free port, taking streams up to
  // `stream_max_bytes`.
  Clamd(const std::string& database_directory, std::size_t stream_max_bytes);
  ~Clamd();
  Clamd(const Clamd&) = delete;
  Clamd& operator=(const Clamd&) = delete;
  // Waits until it answers; false (with the log in `why`) when it does not start.
  bool Ready(std::string& why);
  void Stop();
  const std::string& Socket() const { return socket_; }
  // "tcp:127.0.0.1:PORT" when it listens on TCP.
  const std::string& TcpAddress() const { return tcp_; }

 private:
  TempDir dir_;
  std::string socket_;
  std::string tcp_;
  pid_t pid_ = -1;
};

}  // namespace ruk::testing::scan

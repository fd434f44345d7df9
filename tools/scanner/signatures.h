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
  std::string path;        // a database file or a directory of them
  bool test_only = false;  // holds only the test signature: said in a warning
};

// Where signatures may come from: a running clamd first, else the first database that
// loads, in order.
struct SignatureSources {
  std::optional<std::string> clamd_socket;
  // Why that daemon may not be relied on; when set, it is only asked whether it runs, so
  // that the run says why it is passed over.
  std::string clamd_unsuitable;
  std::vector<Database> databases;
};

// The signatures one run scans with. A daemon that stops answering in the middle of a
// run is replaced by a database loaded here; a file is never counted as clean because
// no signature could be had for it.
class Signatures {
 public:
  using Say = std::function<void(const std::string& line)>;
  Signatures(SignatureSources sources, Say say)
      : sources_(std::move(sources)), say_(std::move(say)) {}

  // Picks the source and says which (and how many signatures); false, with Failure()
  // saying why, when there is none.
  bool Open();
  const std::string& Failure() const { return failure_; }

  // The file's verdict; `fd` is an open regular file, `name` its name for messages. Safe
  // to call from several threads at once.
  Verdict Scan(int fd, const std::string& name);

 private:
  bool LoadHere();

  SignatureSources sources_;
  Say say_;
  std::mutex mutex_;  // over the two sources, which change when a daemon goes away
  std::shared_ptr<const ClamdClient> clamd_;
  std::shared_ptr<const Engine> engine_;
  std::string failure_;
};

}  // namespace ruk::tools::scanner

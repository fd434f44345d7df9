#pragma once

#include <string>

#include "base/result.h"

namespace ruk::host {

// The scanning service of a virus-scan pass: one engine, loaded once, for every SCAN
// command line of the pass. It is the program's alone and ends with the pass, or with the
// program however that ends.
class ScanService {
 public:
  virtual ~ScanService() = default;
  // Starts it loading, unless it runs already; returns the address the SCAN command lines
  // are given, or why none could be started (SCAN then loads its signatures itself).
  virtual base::Result<std::string> Start() = 0;
  // Ends it; nothing of it is left afterwards.
  virtual void Stop() = 0;
};

}  // namespace ruk::host

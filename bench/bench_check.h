#pragma once

// The checks a benchmark makes before it reports a figure: the run it timed did the work.
// A run that did not ends the benchmark as failed, in words, so that it never reads as a time.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ruk::bench {

// Ends the benchmark with status 1, saying what was not done, unless `done`.
inline void Require(bool done, const std::string& what) {
  if (done) return;
  std::fprintf(stderr, "benchmark FAILED: %s; no figure reported\n", what.c_str());
  std::exit(1);
}

// A child that ended by itself with status `want`, from its wait status.
inline void RequireStatus(int wait_status, int want, const std::string& what) {
  const int status =
      WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  Require(status == want,
          what + " ended with status " + std::to_string(status) + ", not " + std::to_string(want));
}

}  // namespace ruk::bench

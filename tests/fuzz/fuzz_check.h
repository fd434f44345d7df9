#pragma once

#include <cstdio>
#include <cstdlib>

namespace ruk::fuzz {

// A broken invariant ends the run at once, so that the fuzzer keeps the input that broke it.
inline void Check(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace ruk::fuzz

#pragma once

#include <string>
#include <string_view>

namespace ruk::tools::scanner {

// What became of one file. Only kClean means the whole file was looked at and nothing
// matched; everything else is reported, never counted as clean.
enum class Outcome {
  kClean,
  kInfected,    // detail: the signature's name
  kIncomplete,  // part of it was not scanned (a limit, encryption); detail: why
  kNotScanned,  // detail: why
};

struct Verdict {
  Outcome outcome = Outcome::kNotScanned;
  std::string detail;
};

// The verdict a signature name stands for: the engine's alerts for limits and encrypted
// contents are names too, but they say that something was not scanned, not what was found.
Verdict FromSignatureName(std::string_view name);

}  // namespace ruk::tools::scanner

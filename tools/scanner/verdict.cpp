/*
 * Sorts a signature name by its prefix into a finding or a scan cut short, and puts the latter
 * into words.
 */
#include "tools/scanner/verdict.h"

namespace ruk::tools::scanner {

namespace {

struct Limit {
  std::string_view suffix;
  std::string_view words;
};

constexpr Limit kLimits[] = {
    {"MaxFileSize", "it, or a file in it, is over the size limit"},
    {"MaxScanSize", "over the limit of data scanned per file"},
    {"MaxRecursion", "archives nested deeper than the limit"},
    {"MaxFiles", "more files in it than the limit"},
    {"MaxScanTime", "the scan took longer than the time limit"},
};

}  // namespace

Verdict FromSignatureName(std::string_view name) {
  constexpr std::string_view kLimitPrefix = "Heuristics.Limits.Exceeded";
  constexpr std::string_view kEncryptedPrefix = "Heuristics.Encrypted";
  if (name.starts_with(kLimitPrefix)) {
    for (const Limit& limit : kLimits) {
      // For "Heuristics.Limits.Exceeded.MaxFiles" the ending picks the MaxFiles row, so the result
      // is kIncomplete with that row's words, not kInfected.
      if (name.ends_with(limit.suffix)) return {Outcome::kIncomplete, std::string(limit.words)};
    }
    // A limit missing from the table still counts as incomplete, with its full name kept.
    return {Outcome::kIncomplete, "over a scan limit (" + std::string(name) + ")"};
  }
  if (name.starts_with(kEncryptedPrefix)) {
    return {Outcome::kIncomplete, "encrypted contents cannot be scanned"};
  }
  return {Outcome::kInfected, std::string(name)};
}

}  // namespace ruk::tools::scanner

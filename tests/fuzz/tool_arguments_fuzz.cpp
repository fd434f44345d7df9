// Fuzz target for the archiver's and the unarchiver's command lines: the input split at NUL
// bytes into words, parsed by both. Each parse answers alike every time; the usage text
// alone comes only for a "--help" among the words; a refusal holds no control byte, so it
// can be shown on a terminal as it is; a run's names are words of the line, one that looks
// like an option only where a "--" ended the options, and what the run does was asked for
// by an option among the words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/ziparchive/tool_arguments.h"

namespace {

using ruk::fuzz::Check;
namespace zip = ruk::tools::ziparchive;

bool Has(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// True when some word that may be an option begins with `prefix` and holds `letter` after it.
bool AnyOptionWith(const std::vector<std::string>& words, const std::string& prefix, char letter) {
  return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
    return word.starts_with(prefix) && word.find(letter, prefix.size()) != std::string::npos;
  });
}

template <typename Run>
void CheckCommon(const zip::ParsedArguments<Run>& parsed, const zip::ParsedArguments<Run>& again,
                 const std::vector<std::string>& words) {
  Check(parsed.problem == again.problem && parsed.run.has_value() == again.run.has_value(),
        "the parse answers alike every time");
  Check(!(parsed.run && !parsed.problem.empty()), "a run or a refusal, not both");
  if (!parsed.run && parsed.problem.empty()) Check(Has(words, "--help"), "help only when asked");
  for (const char c : parsed.problem) {
    const auto byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 && byte != 0x7f, "a refusal holds no control byte");
  }
}

void CheckName(const std::vector<std::string>& words, const std::string& name) {
  Check(Has(words, name), "a name is a word of the line");
  if (name.size() > 1 && name[0] == '-') Check(Has(words, "--"), "an option-like name after --");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[at]);
    }
  }

  const auto archiver = zip::ParseArchiverArguments(words);
  CheckCommon(archiver, zip::ParseArchiverArguments(words), words);
  if (archiver.run) {
    const zip::ArchiverRun& run = *archiver.run;
    CheckName(words, run.archive);
    for (const std::string& file : run.files) CheckName(words, file);
    if (run.operation == zip::ArchiverRun::Operation::kAdd) {
      Check(Has(words, "-!a") && !run.files.empty(), "an addition asked for, with files");
    } else {
      Check(Has(words, "-z") && run.files.empty(), "a comment asked for, of the archive alone");
    }
  }

  const auto unarchiver = zip::ParseUnarchiverArguments(words);
  CheckCommon(unarchiver, zip::ParseUnarchiverArguments(words), words);
  if (unarchiver.run) {
    const zip::UnarchiverRun& run = *unarchiver.run;
    CheckName(words, run.archive);
    CheckName(words, run.directory);
    const zip::ExtractOptions plain;
    if (run.options.keep_directories) Check(AnyOptionWith(words, "-", 'd'), "-d asked for");
    if (run.options.quiet) Check(AnyOptionWith(words, "-", 'q'), "-q asked for");
    if (run.options.max_total_bytes != plain.max_total_bytes) {
      Check(std::any_of(words.begin(), words.end(),
                        [](const std::string& word) { return word.starts_with("--max-total="); }),
            "a cap asked for");
    }
    Check(run.options.max_entries == plain.max_entries, "the entry cap is the tool's own");
  }
  return 0;
}

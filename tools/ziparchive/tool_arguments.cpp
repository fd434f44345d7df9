#include "tools/ziparchive/tool_arguments.h"

#include <cstdlib>
#include <string_view>

#include "tools/ziparchive/shown_name.h"

namespace ruk::tools::ziparchive {
namespace {

constexpr std::string_view kMaxTotal = "--max-total=";

template <typename Run>
ParsedArguments<Run> Refused(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

bool IsOption(const std::string& word) {
  return word.size() > 1 && word[0] == '-';
}

enum class Walked { kDone, kHelp, kRefused };

// The words as both tools read them: "--" ends the options, "--help" asks for the usage and
// nothing more is read, any other option before "--" goes to `take_option` (which says what
// is wrong with it, or nothing), and every other word is a name.
template <typename TakeOption>
Walked WalkWords(const std::vector<std::string>& words, std::vector<std::string>& names,
                 std::string& problem, TakeOption take_option) {
  bool options_done = false;
  for (const std::string& word : words) {
    if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word == "--help") {
      return Walked::kHelp;
    } else if (!options_done && IsOption(word)) {
      problem = take_option(word);
      if (!problem.empty()) return Walked::kRefused;
    } else {
      names.push_back(word);
    }
  }
  return Walked::kDone;
}

// An unarchiver option word taken into `options`: --max-total=BYTES, or letters of d, q, o.
std::string TakeUnarchiverOption(const std::string& word, ExtractOptions& options) {
  if (word.starts_with(kMaxTotal)) {
    const std::string value = word.substr(kMaxTotal.size());
    char* end = nullptr;
    options.max_total_bytes = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') return "bad value in " + ShownName(word);
    return "";
  }
  for (const char letter : std::string_view(word).substr(1)) {
    if (letter == 'd') {
      options.keep_directories = true;
    } else if (letter == 'q') {
      options.quiet = true;
    } else if (letter != 'o') {
      return "unknown option " + ShownName(word);
    }
  }
  return "";
}

using Operation = ArchiverRun::Operation;

// The operation an option word asks for, taken into `operation`; a problem when it asks for
// none or for another one than before.
std::string TakeArchiverOption(const std::string& word, std::optional<Operation>* operation) {
  std::optional<Operation> asked;
  if (word == "-!a") asked = Operation::kAdd;
  if (word == "-z") asked = Operation::kComment;
  if (!asked) return "unknown option " + ShownName(word);
  if (*operation && *operation != asked) return "-!a and -z cannot be combined";
  *operation = asked;
  return "";
}

// The run of an operation on the names given (the archive first).
ParsedArguments<ArchiverRun> ArchiverRunOf(std::optional<Operation> operation,
                                           std::vector<std::string> names) {
  if (!operation) return Refused<ArchiverRun>("no operation given (-!a or -z)");
  if (names.empty()) return Refused<ArchiverRun>("no archive named");
  ArchiverRun run;
  run.operation = *operation;
  run.archive = names.front();
  run.files.assign(names.begin() + 1, names.end());
  if (run.operation == Operation::kAdd && run.files.empty()) {
    return Refused<ArchiverRun>("no file to add to " + ShownName(run.archive));
  }
  if (run.operation == Operation::kComment && !run.files.empty()) {
    return Refused<ArchiverRun>("-z takes only the archive");
  }
  return {std::move(run), {}};
}

}  // namespace

ParsedArguments<ArchiverRun> ParseArchiverArguments(const std::vector<std::string>& words) {
  std::optional<Operation> operation;
  std::vector<std::string> names;
  std::string problem;
  const Walked walked = WalkWords(words, names, problem, [&](const std::string& word) {
    return TakeArchiverOption(word, &operation);
  });
  if (walked == Walked::kHelp) return {};
  if (walked == Walked::kRefused) return Refused<ArchiverRun>(std::move(problem));
  return ArchiverRunOf(operation, std::move(names));
}

ParsedArguments<UnarchiverRun> ParseUnarchiverArguments(const std::vector<std::string>& words) {
  UnarchiverRun run;
  std::vector<std::string> names;
  std::string problem;
  const Walked walked = WalkWords(words, names, problem, [&](const std::string& word) {
    return TakeUnarchiverOption(word, run.options);
  });
  if (walked == Walked::kHelp) return {};
  if (walked == Walked::kRefused) return Refused<UnarchiverRun>(std::move(problem));
  if (names.size() != 2) return Refused<UnarchiverRun>("an archive and a directory are needed");
  run.archive = names[0];
  run.directory = names[1];
  return {std::move(run), {}};
}

}  // namespace ruk::tools::ziparchive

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

}  // namespace

namespace {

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
  bool options_done = false;
  for (const std::string& word : words) {
    if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word == "--help") {
      return {};
    } else if (!options_done && IsOption(word)) {
      if (std::string problem = TakeArchiverOption(word, &operation); !problem.empty())
        return Refused<ArchiverRun>(std::move(problem));
    } else {
      names.push_back(word);
    }
  }
  return ArchiverRunOf(operation, std::move(names));
}

ParsedArguments<UnarchiverRun> ParseUnarchiverArguments(const std::vector<std::string>& words) {
  UnarchiverRun run;
  std::vector<std::string> names;
  bool options_done = false;
  for (const std::string& word : words) {
    if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word == "--help") {
      return {};
    } else if (!options_done && word.starts_with(kMaxTotal)) {
      const std::string value = word.substr(kMaxTotal.size());
      char* end = nullptr;
      run.options.max_total_bytes = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0')
        return Refused<UnarchiverRun>("bad value in " + ShownName(word));
    } else if (!options_done && IsOption(word)) {
      for (const char letter : std::string_view(word).substr(1)) {
        if (letter == 'd') {
          run.options.keep_directories = true;
        } else if (letter == 'q') {
          run.options.quiet = true;
        } else if (letter != 'o') {
          return Refused<UnarchiverRun>("unknown option " + ShownName(word));
        }
      }
    } else {
      names.push_back(word);
    }
  }
  if (names.size() != 2) return Refused<UnarchiverRun>("an archive and a directory are needed");
  run.archive = names[0];
  run.directory = names[1];
  return {std::move(run), {}};
}

}  // namespace ruk::tools::ziparchive

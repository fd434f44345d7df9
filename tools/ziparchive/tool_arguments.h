#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/ziparchive/extract.h"

// The archiver's and the unarchiver's command lines. Words are taken in order; "--" ends
// the options, so that a name may begin with '-'; "--help" before it asks for the usage
// text alone. The first problem met refuses the line.
namespace ruk::tools::ziparchive {

inline constexpr char kArchiverUsage[] =
    "Usage: PKZIP -!a ARCHIVE FILE...   add each FILE under its own name\n"
    "       PKZIP -z ARCHIVE            set the comment from standard input\n"
    "                                   (to its end or a Ctrl-Z; empty clears it)\n"
    "Use -- before a name that begins with '-'.\n";

inline constexpr char kUnarchiverUsage[] =
    "Usage: PKUNZIP [-d] [-q] [-o] ARCHIVE DIR\n"
    "  -d  restore the stored directories (else every file goes directly into DIR)\n"
    "  -q  quiet: no line per file (failures are still written)\n"
    "  -o  overwrite files already there (always done)\n"
    "  --max-total=BYTES  stop before writing more than BYTES in all\n"
    "Use -- before a name that begins with '-'.\n";

// What a command line comes to: the run it asks for, or the problem that refuses it (host
// names in it shown with ShownName). Neither: --help, the usage text alone.
template <typename Run>
struct ParsedArguments {
  std::optional<Run> run;
  std::string problem;
};

// PKZIP -!a ARCHIVE FILE... or PKZIP -z ARCHIVE.
struct ArchiverRun {
  enum class Operation { kAdd, kComment };
  Operation operation = Operation::kAdd;
  std::string archive;
  std::vector<std::string> files;  // to add: at least one; none for the comment
};

// PKUNZIP [-d] [-q] [-o] [--max-total=BYTES] ARCHIVE DIR; the one-letter options may be
// joined in one word (-dq).
struct UnarchiverRun {
  std::string archive;
  std::string directory;
  ExtractOptions options;
};

// The arguments after the program's name.
ParsedArguments<ArchiverRun> ParseArchiverArguments(const std::vector<std::string>& words);
ParsedArguments<UnarchiverRun> ParseUnarchiverArguments(const std::vector<std::string>& words);

}  // namespace ruk::tools::ziparchive

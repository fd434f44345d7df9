// The archiver's and the unarchiver's command lines parsed: each line of a table comes to
// the run it asks for, the usage text alone, or the problem that refuses it.
#include "tools/ziparchive/tool_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruk::tools_test {
namespace {

using tools::ziparchive::ArchiverRun;
using tools::ziparchive::ParsedArguments;

// "help", "refused: PROBLEM" or the run in words, so that a row reads as one line.
std::string Described(const ParsedArguments<ArchiverRun>& parsed) {
  // No run and no problem means the usage text was asked for. A refusal differs only in carrying
  // its problem, so the two must be told apart here before parsed.run is read.
  if (!parsed.run) return parsed.problem.empty() ? "help" : "refused: " + parsed.problem;
  std::string text = parsed.run->operation == ArchiverRun::Operation::kAdd ? "add" : "comment";
  text += " " + parsed.run->archive;
  for (const std::string& file : parsed.run->files) text += " " + file;
  return text;
}

// Same reading for the unarchiver: the marks follow in a fixed order, dirs, quiet, max, whatever
// order the options were given in, so "-d" before or after "-q" gives the same text.
std::string Described(const ParsedArguments<tools::ziparchive::UnarchiverRun>& parsed) {
  if (!parsed.run) return parsed.problem.empty() ? "help" : "refused: " + parsed.problem;
  const tools::ziparchive::ExtractOptions& options = parsed.run->options;
  std::string text = parsed.run->archive + " " + parsed.run->directory;
  if (options.keep_directories) text += " dirs";
  if (options.quiet) text += " quiet";
  // The limit is shown only where it differs from that of a default ExtractOptions, so rows
  // without --max-total need not repeat the default. The row expecting "max 0" thus also relies on
  // the default not being 0.
  if (options.max_total_bytes != tools::ziparchive::ExtractOptions{}.max_total_bytes) {
    text += " max " + std::to_string(options.max_total_bytes);
  }
  return text;
}

struct Row {
  std::vector<std::string> words;
  std::string expected;
};

// The rows pin an order of decisions. Words are judged left to right, so --help wins over a bad
// option after it but not over one before it. The first "--" ends the options: a second one, or
// --help behind it, is a file name, and so is a lone "-". Control bytes and bytes that are not
// UTF-8 come back in refusals as \xNN, so "A\x07.ZIP" is reported as A\x07.ZIP in plain
// characters.
TEST(ToolArguments, ArchiverLines) {
  const Row rows[] = {
      {{"-!a", "A.ZIP", "F", "G"}, "add A.ZIP F G"},
      {{"A.ZIP", "-!a", "F"}, "add A.ZIP F"},
      {{"-!a", "-!a", "A.ZIP", "F"}, "add A.ZIP F"},
      {{"-z", "A.ZIP"}, "comment A.ZIP"},
      {{"-!a", "--", "-NEW.ZIP", "-odd", "--help", "--"}, "add -NEW.ZIP -odd --help --"},
      {{"-!a", "-", "F"}, "add - F"},
      {{"--help"}, "help"},
      {{"-z", "A.ZIP", "--help", "-x"}, "help"},
      {{"-x", "--help"}, "refused: unknown option -x"},
      {{"-Z", "A.ZIP"}, "refused: unknown option -Z"},
      {{"-\x1b[2J", "A.ZIP"}, "refused: unknown option -\\x1B[2J"},
      {{"-\xc2\x9b"
        "2J",
        "A.ZIP"},
       "refused: unknown option -\\xC2\\x9B2J"},  // CSI as C1
      {{"-!a", "A.ZIP", "-z"}, "refused: -!a and -z cannot be combined"},
      {{}, "refused: no operation given (-!a or -z)"},
      {{"--", "-z", "A.ZIP"}, "refused: no operation given (-!a or -z)"},
      {{"-z"}, "refused: no archive named"},
      {{"-!a", "A\x07.ZIP"}, "refused: no file to add to A\\x07.ZIP"},
      {{"-!a", "A\x9b.ZIP"}, "refused: no file to add to A\\x9B.ZIP"},  // not UTF-8
      {{"-z", "A.ZIP", "F"}, "refused: -z takes only the archive"},
  };
  for (const Row& row : rows) {
    std::string line;
    // Brackets keep word boundaries visible in a failure, and the row without words prints as an
    // empty line.
    for (const std::string& word : row.words) line += "[" + word + "]";
    EXPECT_EQ(Described(tools::ziparchive::ParseArchiverArguments(row.words)), row.expected)
        << line;
  }
}

// Single letters may share a word: "-oqo" sets quiet, while "o" is accepted and leaves no mark in
// the description. One unknown letter refuses the whole word, as in "-dx". --max-total needs its
// "=" and nothing but a number after it, and a bad value is reported ahead of missing names.
// Exactly two names must remain, so one and three get the same refusal.
TEST(ToolArguments, UnarchiverLines) {
  const Row rows[] = {
      {{"A.ZIP", "OUT"}, "A.ZIP OUT"},
      {{"-dq", "A.ZIP", "OUT"}, "A.ZIP OUT dirs quiet"},
      {{"-o", "A.ZIP", "-d", "OUT", "-oqo"}, "A.ZIP OUT dirs quiet"},
      {{"--max-total=4096", "A.ZIP", "OUT"}, "A.ZIP OUT max 4096"},
      {{"--max-total=0", "A.ZIP", "OUT"}, "A.ZIP OUT max 0"},
      {{"--", "-A.ZIP", "--max-total=1"}, "-A.ZIP --max-total=1"},
      {{"-", "OUT"}, "- OUT"},
      {{"A.ZIP", "OUT", "--help"}, "help"},
      {{"--help", "-x"}, "help"},
      {{"-dx", "A.ZIP", "OUT"}, "refused: unknown option -dx"},
      {{"-D", "A.ZIP", "OUT"}, "refused: unknown option -D"},
      {{"--max-total=", "A.ZIP", "OUT"}, "refused: bad value in --max-total="},
      {{"--max-total=12k", "A.ZIP", "OUT"}, "refused: bad value in --max-total=12k"},
      {{"--max-total=1\x1b[2J"}, "refused: bad value in --max-total=1\\x1B[2J"},
      {{"--max-total"}, "refused: unknown option --max-total"},
      {{"A.ZIP"}, "refused: an archive and a directory are needed"},
      {{"A.ZIP", "OUT", "MORE"}, "refused: an archive and a directory are needed"},
      {{}, "refused: an archive and a directory are needed"},
  };
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& word : row.words) line += "[" + word + "]";
    EXPECT_EQ(Described(tools::ziparchive::ParseUnarchiverArguments(row.words)), row.expected)
        << line;
  }
}

}  // namespace
}  // namespace ruk::tools_test

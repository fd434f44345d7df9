// PKZIP: stamps an archive with files (-!a) or sets its comment from standard input (-z).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ziparchive/archive_update.h"
#include "tools/ziparchive/comment_input.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/tool_process.h"

namespace {

constexpr char kUsage[] =
    "Usage: PKZIP -!a ARCHIVE FILE...   add each FILE under its own name\n"
    "       PKZIP -z ARCHIVE            set the comment from standard input\n"
    "                                   (to its end or a Ctrl-Z; empty clears it)\n"
    "Use -- before a name that begins with '-'.\n";

int Usage(const std::string& problem) {
  return ruk::ziparchive::Usage("PKZIP", kUsage, problem);
}

}  // namespace

int main(int argc, char** argv) {
  ruk::ziparchive::PrepareToolProcess();
  enum class Mode { kNone, kAdd, kComment } mode = Mode::kNone;
  std::vector<std::string> names;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word == "--help") {
      return Usage("");
    } else if (!options_done && word.size() > 1 && word[0] == '-') {
      const Mode asked = word == "-!a" ? Mode::kAdd : word == "-z" ? Mode::kComment : Mode::kNone;
      if (asked == Mode::kNone) return Usage("unknown option " + ruk::ziparchive::ShownName(word));
      if (mode != Mode::kNone && mode != asked) return Usage("-!a and -z cannot be combined");
      mode = asked;
    } else {
      names.push_back(word);
    }
  }
  if (mode == Mode::kNone) return Usage("no operation given (-!a or -z)");
  if (names.empty()) return Usage("no archive named");
  const std::string archive = names.front();
  const std::string shown = ruk::ziparchive::ShownName(archive);
  if (mode == Mode::kAdd) {
    if (names.size() < 2) return Usage("no file to add to " + shown);
    const std::vector<std::string> files(names.begin() + 1, names.end());
    const std::string failure = ruk::ziparchive::AddFiles(archive, files);
    if (!failure.empty()) {
      std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
      return 1;
    }
    std::printf("PKZIP: %s: %zu file(s) added\n", shown.c_str(), files.size());
    return 0;
  }
  if (names.size() > 1) return Usage("-z takes only the archive");
  std::string failure;
  const auto comment = ruk::ziparchive::ReadComment(STDIN_FILENO, &failure);
  if (!comment) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
    return 1;
  }
  failure = ruk::ziparchive::SetComment(archive, *comment);
  if (!failure.empty()) {
    std::printf("PKZIP: %s not changed: %s\n", shown.c_str(), failure.c_str());
    return 1;
  }
  std::printf(comment->empty() ? "PKZIP: %s: comment cleared\n" : "PKZIP: %s: comment set\n",
              shown.c_str());
  return 0;
}

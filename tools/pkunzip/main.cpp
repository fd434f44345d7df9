// PKUNZIP: extracts every entry of an archive into a directory, never outside it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ziparchive/extract.h"
#include "tools/ziparchive/shown_name.h"
#include "tools/ziparchive/tool_process.h"

namespace {

constexpr char kUsage[] =
    "Usage: PKUNZIP [-d] [-q] [-o] ARCHIVE DIR\n"
    "  -d  restore the stored directories (else every file goes directly into DIR)\n"
    "  -q  quiet: no line per file (failures are still written)\n"
    "  -o  overwrite files already there (always done)\n"
    "  --max-total=BYTES  stop before writing more than BYTES in all\n"
    "Use -- before a name that begins with '-'.\n";

int Usage(const std::string& problem) {
  return ruk::ziparchive::Usage("PKUNZIP", kUsage, problem);
}

}  // namespace

int main(int argc, char** argv) {
  ruk::ziparchive::PrepareToolProcess();
  ruk::ziparchive::ExtractOptions options;
  std::vector<std::string> names;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (!options_done && word == "--") {
      options_done = true;
    } else if (!options_done && word == "--help") {
      return Usage("");
    } else if (!options_done && word.rfind("--max-total=", 0) == 0) {
      char* end = nullptr;
      const std::string value = word.substr(12);
      options.max_total_bytes = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0') return Usage("bad value in " + word);
    } else if (!options_done && word.size() > 1 && word[0] == '-') {
      for (std::size_t k = 1; k < word.size(); ++k) {
        if (word[k] == 'd')
          options.keep_directories = true;
        else if (word[k] == 'q')
          options.quiet = true;
        else if (word[k] != 'o')
          return Usage("unknown option " + ruk::ziparchive::ShownName(word));
      }
    } else {
      names.push_back(word);
    }
  }
  if (names.size() != 2) return Usage("an archive and a directory are needed");
  const bool ok = ruk::ziparchive::Extract(
      names[0], names[1], options,
      [](const std::string& line) { std::printf("PKUNZIP: %s\n", line.c_str()); });
  if (!ok) {
    std::printf("PKUNZIP: %s: not every entry was extracted\n",
                ruk::ziparchive::ShownName(names[0]).c_str());
    return 1;
  }
  if (!options.quiet)
    std::printf("PKUNZIP: %s: extracted\n", ruk::ziparchive::ShownName(names[0]).c_str());
  return 0;
}

/*
 * Turns the words of a command line into Options and tells program files by their extension. The
 * words are taken left to right, and the first that does not fit ends the parse with EINVAL and
 * the reason, so a caller gets options only with exactly one directory named.
 */
#include "tools/scanner/options.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "tools/scanner/text.h"

namespace ruk::tools::scanner {

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool LooksLikeSwitch(const std::string& word) {
  if (word.starts_with("-")) return true;
  // A path from the root may look like an option: "/tmp" passes as a directory if it exists and is
  // refused as an unknown option if not, while "/no/such" passes either way for its second slash.
  return word.starts_with("/") && word.find('/', 1) == std::string::npos && !Exists(word);
}

// A command line refused: EINVAL, and why.
base::Failure Refused(std::string why) {
  return base::Failure{EINVAL, std::move(why)};
}

}  // namespace

base::Result<Options> ParseOptions(const std::vector<std::string>& words) {
  Options options;
  bool have_directory = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string upper = base::AsciiUpper(word);
    if (upper == "/NOPAUSE") continue;  // nothing waits for a key anyway
    if (upper == "/A") {
      options.all_files = true;
    } else if (upper == "/NOMEM") {
      options.no_memory_check = true;
    } else if (upper == "/REPORT") {
      if (i + 1 == words.size() || words[i + 1].empty())
        return Refused("/REPORT needs a file name");
      // The next word is taken whatever it looks like: "/REPORT /A" names the report "/A" and
      // leaves all_files unset.
      options.report = words[++i];
    } else if (word.empty()) {
      return Refused("an empty argument");
    } else if (LooksLikeSwitch(word)) {
      return Refused("unknown option " + Escaped(word));
    } else if (have_directory) {
      return Refused("more than one directory: " + Escaped(word));
    } else {
      options.directory = word;
      have_directory = true;
    }
  }
  if (!have_directory) return Refused("no directory to scan");
  return options;
}

bool IsProgramName(const std::string& name) {
  static constexpr std::array<std::string_view, 10> kExtensions = {
      "COM", "EXE", "SYS", "BIN", "DLL", "DRV", "OVL", "OVR", "PIF", "SCR"};
  const std::size_t dot = name.rfind('.');
  // A leading dot starts no extension: ".com" is no program name, "a.txt.exe" is.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = base::AsciiUpper(std::string_view(name).substr(dot + 1));
  for (std::string_view program : kExtensions) {
    if (extension == program) return true;
  }
  return false;
}

}  // namespace ruk::tools::scanner

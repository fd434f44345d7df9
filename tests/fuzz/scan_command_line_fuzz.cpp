// Fuzz target for SCAN's command line: the input split at NUL bytes into words, parsed in
// a directory holding one folder and one file. Exactly one of options and refusal comes
// back; accepted options name one of the words as the directory, never a switch; the
// report is set only after a /REPORT; a refusal's words hold no control byte, so they can
// be shown on a terminal as they are. The parse answers alike every time.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tools/scanner/options.h"

namespace {

using ruk::fuzz::Check;
namespace scanner = ruk::tools::scanner;

struct Place {
  std::filesystem::path path;
  Place() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ruk-fuzz-scan-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr, "the temporary directory can be made");
    path = pattern;
    std::filesystem::create_directory(path / "DIR");
    std::ofstream(path / "FILE.COM") << "x";
  }
  ~Place() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool IsSwitch(const std::string& word) {
  const std::string upper = Upper(word);
  return upper == "/NOPAUSE" || upper == "/A" || upper == "/NOMEM" || upper == "/REPORT";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Place place;
  std::vector<std::string> words(1);
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[at]);
    }
  }
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(place.path);
  const ruk::base::Result<scanner::Options> parsed = scanner::ParseOptions(words);
  const ruk::base::Result<scanner::Options> again = scanner::ParseOptions(words);
  std::filesystem::current_path(before);

  Check(parsed || !parsed.failure().words.empty(), "a refusal says why");
  Check(parsed.ok() == again.ok() && (parsed || parsed.failure().words == again.failure().words),
        "the parse answers alike every time");
  if (!parsed) {
    for (const char c : parsed.failure().words) {
      const auto byte = static_cast<unsigned char>(c);
      Check(byte >= 0x20 && byte != 0x7f, "a refusal holds no control byte");
    }
    return 0;
  }
  const scanner::Options& options = *parsed;
  bool named = false;
  bool report_switch = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (Upper(words[i]) == "/REPORT") {
      report_switch = true;
      ++i;  // its file name
      continue;
    }
    if (words[i] == options.directory) named = true;
  }
  Check(named, "the directory is one of the words");
  Check(!options.directory.empty() && !IsSwitch(options.directory) &&
            options.directory.front() != '-',
        "the directory is not a switch");
  Check(options.report.has_value() == report_switch, "a report only after /REPORT");
  if (options.report) Check(!options.report->empty(), "a report has a file name");
  return 0;
}

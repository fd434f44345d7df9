// SCAN DIR /NOPAUSE [/A] [/NOMEM] [/REPORT FILE]: the virus scanner RUK runs on every
// directory of an extracted archive.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/escaped_exception.h"
#include "host/scan_context.h"
#include "tools/scanner/scan_run.h"
#include "tools/scanner/text.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  try {
    return ruk::tools::scanner::RunScan(words, ruk::tools::scanner::SetupFromEnvironment(),
                                        std::cout);
  } catch (...) {
    std::cout << "SCAN: "
              << (words.empty() ? std::string() : ruk::tools::scanner::Escaped(words[0]))
              << ": internal error: " << ruk::base::EscapedExceptionWords(std::current_exception())
              << ", not scanned\n"
              << std::flush;
    return ruk::host::kScanIncomplete;
  }
}

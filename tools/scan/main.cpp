// SCAN DIR /NOPAUSE [/A] [/NOMEM] [/REPORT FILE]: the virus scanner RUK runs on every
// directory of an extracted archive.
#include <iostream>
#include <string>
#include <vector>

#include "tools/scanner/scan_run.h"

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  return ruk::tools::scanner::RunScan(words, ruk::tools::scanner::SetupFromEnvironment(),
                                      std::cout);
}

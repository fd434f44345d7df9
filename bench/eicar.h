#pragma once

#include <cstdio>
#include <string>

namespace ruk::bench {

// The standard antivirus test file, which every generated database also finds.
inline constexpr const char* kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// The body signature that finds the test file, a line of a .ndb database.
inline std::string EicarBodySignature() {
  std::string line = "Eicar-Test-Signature:0:0:";
  char buffer[3];
  for (const char c : std::string(kEicar)) {
    std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(c));
    line += buffer;
  }
  return line + "\n";
}

}  // namespace ruk::bench

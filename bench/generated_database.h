#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/eicar.h"

namespace ruk::bench {

// A signature database of a real one's size in directory `db`: 3,000,000 SHA-256 hash
// signatures and 300,000 body signatures, the same every time, the test file's among them.
inline void MakeDatabase(const std::filesystem::path& db) {
  std::filesystem::create_directories(db);
  std::mt19937_64 random(7);
  static const char* digits = "0123456789abcdef";
  {
    std::ofstream hashes(db / "generated.hsb");
    std::string line;
    for (int i = 0; i < 3000000; ++i) {
      line.clear();
      for (int d = 0; d < 4; ++d) {
        std::uint64_t bits = random();
        for (int k = 0; k < 16; ++k, bits >>= 4) line += digits[bits & 15];
      }
      line += ":" + std::to_string(1000 + random() % 100000) + ":Gen.Hash." + std::to_string(i) +
              ":73\n";
      hashes << line;
    }
  }
  std::ofstream bodies(db / "generated.ndb");
  for (int i = 0; i < 300000; ++i) {
    std::string hex;
    std::uint64_t bits = 0;
    for (int k = 0; k < 40; ++k) {
      if (k % 16 == 0) bits = random();
      hex += digits[bits & 15];
      bits >>= 4;
    }
    bodies << "Gen.Body." << i << ":0:*:" << hex << "\n";
  }
  bodies << EicarBodySignature();
}

}  // namespace ruk::bench

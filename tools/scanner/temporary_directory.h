#pragma once

#include <string>

// Where the engine unpacks what it scans: libclamav passes a file as clean when it cannot
// make its directory for the scan, so the place is checked before any scan.
namespace ruk::tools::scanner {

struct TemporaryChoice {
  std::string directory;  // empty when there is none, with `error`
  std::string warning;    // why TMPDIR was passed over
  std::string error;
};

// The shared memory filesystem, where libclamav's per-file directories cost least.
inline constexpr const char* kMemoryDirectory = "/dev/shm";

// TMPDIR (`named`, null or empty when not set) when it is a directory this process may
// write in, else /tmp with a warning. Without TMPDIR, `memory` when it is a sticky memory
// filesystem this process may write in with room for the largest scan on every core at
// once; else /tmp.
TemporaryChoice ChooseTemporaryDirectory(const char* named, const char* memory = kMemoryDirectory);

}  // namespace ruk::tools::scanner

#pragma once

#include <string>

#include "base/result.h"

// Where the engine unpacks what it scans: libclamav passes a file as clean when it cannot
// make its directory for the scan, so the place is checked before any scan.
namespace ruk::tools::scanner {

// The shared memory filesystem, where libclamav's per-file directories cost least.
inline constexpr const char* kMemoryDirectory = "/dev/shm";

// TMPDIR (`named`, null or empty when not set) when it is a directory this process may
// write in, else /tmp with a warning. Without TMPDIR, `memory` when it is a sticky memory
// filesystem this process may write in with room for the largest scan on every core at
// once; else /tmp. `warning` says why TMPDIR was passed over; a failure when there is none.
base::Result<std::string> ChooseTemporaryDirectory(const char* named, std::string& warning,
                                                   const char* memory = kMemoryDirectory);

}  // namespace ruk::tools::scanner

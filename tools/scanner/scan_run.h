#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/scan_context.h"
#include "tools/scanner/signatures.h"

namespace ruk::tools::scanner {

// Exit statuses.
inline constexpr int kNothingFound = host::kScanNothingFound;
inline constexpr int kSomethingFound = host::kScanFound;
inline constexpr int kNotScanned = host::kScanIncomplete;  // or an error
inline constexpr int kFoundAndNotScanned = host::kScanFoundAndIncomplete;

struct ScanSetup {
  SignatureSources sources;
  // Called before each file is scanned, with its place in the run (tests stop a daemon
  // in the middle of a run with it).
  std::function<void(std::size_t)> before_file;
  // The archive the directory came from and the directory's DOS path, as RUK gave them;
  // when given, the lines and the report's section name them instead of the host path.
  std::string archive;
  std::string dos_directory;
};

// One run of SCAN over the words after the program name: every line goes, fitted, to
// `out` as it comes, and to the report when one is asked for. Returns the exit status.
int RunScan(const std::vector<std::string>& words, const ScanSetup& setup, std::ostream& out);

// The setup of a real run: RUK_SCAN_ARCHIVE and RUK_SCAN_DIRECTORY name what is scanned;
// RUK_SCAN_DATABASE (one database, nothing else), else the
// system's ClamAV database and then RUK's own beside the executable; the daemon's socket
// from RUK_CLAMD_SOCKET (empty: no daemon; the daemon named is trusted to report limits
// and encryption), else from clamd's configuration file (RUK_CLAMD_CONFIG, else
// /etc/clamav/clamd.conf), whose daemon is used only when it reports them; RUK's scanning
// service from RUK_SCAN_SERVICE.
ScanSetup SetupFromEnvironment();

}  // namespace ruk::tools::scanner

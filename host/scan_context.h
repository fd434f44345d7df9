#pragma once

// What RUK and SCAN tell each other beside SCAN's command line. RUK sets the two variables
// in the environment of one SCAN line: the archive the directory was extracted from and
// the directory's DOS path as the line gives it, so that SCAN's lines and report sections
// name what the user knows instead of the host path of a directory that is about to go.
// SCAN answers with its exit status.
namespace ruk::host {

inline constexpr const char* kScanArchiveVariable = "RUK_SCAN_ARCHIVE";
inline constexpr const char* kScanDirectoryVariable = "RUK_SCAN_DIRECTORY";
// The socket of the scan pass's scanning service, set by RUK for the command lines of the
// pass. SCAN trusts what serves there with its verdicts, so a command line never inherits
// it from RUK's own environment: only RUK's setting reaches it.
inline constexpr const char* kScanServiceVariable = "RUK_SCAN_SERVICE";

inline constexpr int kScanNothingFound = 0;
inline constexpr int kScanFound = 1;
inline constexpr int kScanIncomplete = 2;  // not, or not fully, scanned (or an error)
inline constexpr int kScanFoundAndIncomplete = 3;

}  // namespace ruk::host

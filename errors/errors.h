#pragma once

#include <string>
#include <string_view>

#include "errors/error_state.h"

// Raising errors: how the system's own code (the layers over host/) reports a failed
// operation. Below it, in base/, host/ and tools/, a failure travels back as a
// base::Result (base/result.h) with its errno and words, and the system's code that called
// it raises the error.
//
// An operation that fails does nothing, then calls Raise with its error number and a
// place in words ("deleting C:\ZIPS\RUK.PRO"). Raise asks the dispatcher installed by
// program control what to do: kContinue (the operation returns without effect and the
// caller goes on with its next step) or kRepeat (the operation starts again). When no trap
// can take the error, the dispatcher ends the program with the failure report and Raise
// does not return.
namespace ruk::errors {

// Installs the dispatcher; an empty one restores the default, which reports every error.
void SetDispatcher(Dispatcher dispatcher);
// Installs the failure report; an empty one restores the default (standard error, then
// ProgramEnd{0}).
void SetReporter(Reporter reporter);

Resume Raise(int number, std::string place);

// Ends the program with the failure report for `failure`.
[[noreturn]] void ReportFailure(const Failure& failure);

// Thrown to end the program; main() gives the terminal back and exits with `status`.
struct ProgramEnd {
  int status = 0;
};

// The general trap's text for n ("" for numbers without one).
std::string_view TrapText(int number);
// The failure report's standard description ("Unprintable error" when there is none).
std::string_view StandardDescription(int number);

// Error numbers the system raises.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;

}  // namespace ruk::errors

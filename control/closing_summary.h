#pragma once

#include "control/program.h"

namespace ruk::control {

// After key 1: the authenticity and comment pass, then, when UseScan is "Yes", the scan
// pass and a fresh main screen; then the closing summary.
[[noreturn]] void Processing(Program& program);

// The count of processed archives (or " Aborted - Files NOT processed!"), with those that
// failed and those SCAN found something in, in the status field, a key, the marker file
// deleted, four line ends and the program's end. A failed step is shown by the general
// trap and the summary goes on with the next one.
[[noreturn]] void ClosingSummary(Program& program);

}  // namespace ruk::control

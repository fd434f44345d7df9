#pragma once

#include "errors/errors.h"
#include "screen/console.h"

namespace ruk::control {

// Ends the program for an error no trap can take: at the cursor, a line end, the error's
// standard description and where it happened ("File not found while deleting
// C:\ZIPS\RUK.PRO"), a line end, then the closing lines ("Hit any key to return to
// system", type-ahead discarded, one key) and the end with exit status 0.
[[noreturn]] void FailureReport(screen::Console& console, const errors::Failure& failure);

}  // namespace ruk::control

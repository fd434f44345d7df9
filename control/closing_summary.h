#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "control/program.h"

namespace ruk::control {

// After key 1: the authenticity and comment pass, then, when UseScan is "Yes", the scan
// pass and a fresh main screen; then the closing summary.
[[noreturn]] void Processing(Program& program);

// The passes of Processing, shown to the program's watcher; `refresh` draws the main screen
// afresh after the scan pass (and collects the archives again, as the summary counts them).
void ProcessingPasses(Program& program, bool refresh);

// The closing summary's words for `processed` archives of which `failed` failed and SCAN
// found something in `infected`, shortened to fit `room` columns (words, never numbers);
// "" when all were processed and nothing was found.
std::string OutcomeText(std::int16_t processed, std::size_t failed, std::size_t infected,
                        std::size_t room);

// The count of processed archives (or " Aborted - Files NOT processed!"), with those that
// failed and those SCAN found something in, in the status field, a key, the marker file
// deleted, four line ends and the program's end. A failed step is shown by the general
// trap and the summary goes on with the next one.
[[noreturn]] void ClosingSummary(Program& program);

}  // namespace ruk::control

#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

// The standard streams of a run without a terminal: the log on standard output, the
// progress line on standard error when that is a terminal. Nothing here reads a stream or
// opens a terminal.
namespace ruk::host::batch {

// Writes `line` and a line end to standard output at once (a log read as it grows, or by
// a pipe). False when it could not be written (the reader gone, a full disk).
bool WriteLogLine(std::string_view line);

// A message on standard error.
void WriteError(std::string_view line);

bool StandardErrorIsTerminal();

// The progress line on standard error, written over the last (`text` "" erases it).
void ShowProgress(std::string_view text);

// Enters `directory` as `cd` would; done, or why not.
base::Result<void> EnterDirectory(const std::string& directory);

}  // namespace ruk::host::batch

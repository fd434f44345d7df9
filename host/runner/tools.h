#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruk::host::runner {

// The host path of the tool of `tools_directory` that a command word names: compared
// without regard to case, with or without an extension .COM, .EXE or .BAT, among that
// directory's executable files only (never PATH, never the current directory). Empty when
// there is none, also for a word holding a drive or a path.
std::optional<std::string> FindTool(const std::string& tools_directory, std::string_view word);

// RUK's own tools beside the running executable: <its directory>/../libexec/ruk; empty
// (no tools) when the executable cannot be found.
std::string DefaultToolsDirectory();

}  // namespace ruk::host::runner

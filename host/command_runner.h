#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/child_surface.h"
#include "host/key_source.h"

namespace ruk::host {

// Runs DOS command lines with RUK's own runner, and the user's shell for the empty line,
// each on a pseudo-terminal whose output lands on `surface`.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Returns 0 when the line was run (whatever the program did), or the error number when
  // it could not be: 5 (line too long, no process could be started), 7 (no memory).
  virtual int Run(std::string_view command_line, ChildSurface& surface, KeySource& keys) = 0;
};

// Asked when the interactive shell ended in another directory (a host path); moves the
// program there, or leaves it where it was and returns false.
using DirectoryChanger = std::function<bool(const std::string& host_directory)>;

}  // namespace ruk::host

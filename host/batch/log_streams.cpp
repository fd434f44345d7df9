#include "host/batch/log_streams.h"

#include <unistd.h>

#include <cerrno>

#include "base/write_all.h"

namespace ruk::host::batch {

bool WriteLogLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  return base::WriteAll(STDOUT_FILENO, text) == 0;
}

void WriteError(std::string_view line) {
  std::string text(line);
  text += '\n';
  static_cast<void>(base::WriteAll(STDERR_FILENO, text));
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

void ShowProgress(std::string_view text) {
  // Carriage return and erase to the end of the line: the line is kept to one row.
  std::string bytes = "\r\x1b[K";
  bytes += text;
  static_cast<void>(base::WriteAll(STDERR_FILENO, bytes));
}

base::Result<void> EnterDirectory(const std::string& directory) {
  if (chdir(directory.c_str()) == 0) return {};
  return base::ErrnoFailure(errno);
}

}  // namespace ruk::host::batch

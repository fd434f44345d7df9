/*
 * Runs one DOS line to its end and hands the outcome to the sink as a single record. Early
 * refusals and the normal end alike leave through `report`, which stores the result in the record
 * before the sink sees it. In between, the line is prepared, started on a pipe and waited for, and
 * its gathered output is cut into lines.
 */
#include "host/runner/log_command_runner.h"

#include "errors/errors.h"
#include "host/runner/child_session.h"
#include "host/runner/dos_command.h"
#include "host/runner/pipe_spawn.h"
#include "host/running_child.h"

namespace ruk::host::runner {

namespace {

// Output as lines: a line end (LF, or CR LF) ends each; a last line without one counts too.
std::vector<std::string> Lines(const std::string& output) {
  // Output "a", CR LF, LF, "b" gives "a", an empty line and "b"; empty output gives no lines.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // After a last line without LF this is one past the size, which ends the loop.
    start = end + 1;
  }
  return lines;
}

}  // namespace

LogCommandRunner::LogCommandRunner(std::string tools_directory, OutputSink sink)
    : tools_directory_(std::move(tools_directory)), sink_(std::move(sink)) {}

RunResult LogCommandRunner::Run(std::string_view command_line,
                                const CommandEnvironment& environment, ChildSurface&, KeyQueue&) {
  CommandOutput output{command_line, {}, {}};
  const auto report = [&](RunResult result) {
    output.result = result;
    if (sink_) sink_(output);
    return result;
  };
  // No shell without a terminal, and no line longer than the interactive runner takes.
  if (command_line.empty() || command_line.size() > kMaxLine) {
    return report({errors::kIllegalFunctionCall, 0, std::nullopt});
  }
  RunResult refused;
  auto prepared = PrepareDosLine(
      tools_directory_, command_line, environment,
      [&output](std::string_view message) { output.lines.emplace_back(message); }, refused);
  // A refusal's message is already in the record by now; a line of blanks leaves no message and a
  // zero result.
  if (!prepared) return report(refused);
  base::Result<PipeChild> spawned = SpawnOnPipe(prepared->request);
  if (!spawned) return report({SpawnErrorNumber(spawned.failure().errno_value), 0, std::nullopt});
  PipeChild& child = *spawned;
  prepared->input.Reset();
  prepared->output.Reset();
  running_child::Started(child.pid, -1);
  std::string text;
  const int wait_status = FinishPipeChild(child, text);
  running_child::Ended();
  // No earlier message is lost here, since preparation gives one only when it refuses the line.
  output.lines = Lines(text);
  return report({0, ExitStatus(wait_status), std::nullopt});
}

}  // namespace ruk::host::runner

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.h"
#include "host/command_log.h"
#include "process/pass_watcher.h"

namespace ruk::control {

// The log of an unattended run: a line for each step on standard output, each naming the
// archive it is about ("DATA.ZIP: stamp: Completed"), or "ruk: " for the run as a whole;
// plain text, control bytes escaped. Quiet, only findings, failures and the summary. The
// waits of the passes are not made. With a progress line (standard error a terminal), the
// archive in hand and what is left of the pass are kept on it.
class BatchLog : public process::PassWatcher {
 public:
  using LineWriter = std::function<bool(std::string_view line)>;
  using ProgressWriter = std::function<void(std::string_view text)>;  // "" erases it

  // `complain` takes what ends the run before it has begun (standard error).
  BatchLog(bool quiet, LineWriter write_line, LineWriter complain, ProgressWriter progress = {});

  // The bytes of each table row's archive, for the progress line (row 1 first).
  void SetArchiveSizes(std::vector<std::uint64_t> sizes) { sizes_ = std::move(sizes); }

  // process::PassWatcher: no pauses, no prompt; a line per step.
  void Pause(screen::Console&, int) override {}
  void ScanCompletedPrompt(screen::Console&) override {}
  void ArchiveBegun(bool scan_pass, int row, int count, std::string_view name) override;
  void StepDone(process::Step step, int status, std::string_view shown,
                std::string_view cause) override;
  void Notice(std::string_view text) override;

  // A command line's output, from the command interpreter.
  void CommandEnded(const host::CommandOutput& output);
  // An error the interactive program shows in its box; the run goes on.
  void Error(const errors::Failure& failure);
  // An error in words: its description, its number, where ("File not found (error 53)
  // while deleting C:\ZIPS\URK-DIR\ORG\*.*").
  static std::string Described(const errors::Failure& failure);
  // A line about the run as a whole; `always` also when quiet.
  void Say(std::string_view text, bool always);
  // Why the run could not begin, for standard error.
  void Complain(std::string_view text);
  // The lines that follow are about the run as a whole again.
  void LeaveArchive() { archive_.clear(); }
  // The progress line erased.
  void EndProgress();

  // A line of the log could not be written.
  bool WriteFailed() const { return write_failed_; }

 private:
  void Line(std::string_view text);
  std::string Prefix() const;
  std::string Reason(std::string_view cause) const;
  void ScanLines(const host::CommandOutput& output);

  bool quiet_;
  LineWriter write_line_;
  LineWriter complain_;
  ProgressWriter progress_;
  std::vector<std::uint64_t> sizes_;
  std::string archive_;  // the archive in hand ("" before the first)
  std::string last_tool_;
  std::vector<std::string> last_lines_;
  host::RunResult last_result_;
  bool last_ran_ = false;
  bool write_failed_ = false;
  bool progress_shown_ = false;
};

}  // namespace ruk::control

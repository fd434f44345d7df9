/*
 * Writes the log of an unattended run while the passes report to it. ArchiveBegun sets the name
 * that prefixes the lines after it and forgets that a command has run. CommandEnded keeps the
 * tool, the output and the result of the latest command line, and a StepDone that follows draws on
 * them to say why its step failed. Log lines pass through Line, which escapes them, while
 * complaints and the progress line have writers of their own.
 */
#include "control/batch_log.h"

#include <cstdio>
#include <numeric>

#include "base/display_text.h"
#include "host/scan_context.h"

namespace ruk::control {
namespace {

// The progress line stays on one row of the narrowest terminal.
constexpr std::size_t kProgressRoom = 79;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The first word of a command line: the tool it runs.
std::string ToolOf(std::string_view command_line) {
  return std::string(command_line.substr(0, command_line.find(' ')));
}

// Units step by 1000, not 1024: 1500000 is divided twice and gives "1.5 MB". The bound on unit
// keeps larger values in TB instead of running off the table.
std::string Bytes(std::uint64_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB"};
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

// SCAN's lines that are findings or say what was not scanned.
bool IsFindingOrGap(std::string_view line) {
  return line.starts_with("Infected: ") || line.starts_with("Not scanned: ") ||
         line.starts_with("Not fully scanned: ");
}

}  // namespace

BatchLog::BatchLog(bool quiet, LineWriter write_line, LineWriter complain, ProgressWriter progress)
    : quiet_(quiet),
      write_line_(std::move(write_line)),
      complain_(std::move(complain)),
      progress_(std::move(progress)) {}

void BatchLog::Line(std::string_view text) {
  // The first failed write ends the log for good, since the flag is never cleared; RunBatch turns
  // it into kBatchIncomplete.
  if (write_failed_) return;
  const std::string shown = base::EscapedForDisplay(text, base::Backslashes::kKept);
  if (!write_line_(shown)) write_failed_ = true;
}

std::string BatchLog::Prefix() const {
  return (archive_.empty() ? std::string("ruk") : archive_) + ": ";
}

void BatchLog::ArchiveBegun(bool scan_pass, int row, int count, std::string_view name) {
  archive_ = std::string(name);
  // Without this, a step that fails before running a command would be blamed on the previous
  // archive's last one; Reason says "could not be run" instead.
  last_ran_ = false;
  if (!progress_) return;
  // Rows count from 1 and sizes_ from 0: for row 3 of 5 the sum covers indexes 2 to 4, so the
  // archive in hand counts as still to do. A row without a known size gives 0.
  const auto from = static_cast<std::size_t>(row - 1);
  std::uint64_t left = 0;
  if (from < sizes_.size()) {
    left = std::accumulate(sizes_.begin() + static_cast<std::ptrdiff_t>(from), sizes_.end(),
                           std::uint64_t{0});
  }
  std::string text = std::string(scan_pass ? "scanning" : "stamping") + " archive " +
                     std::to_string(row) + " of " + std::to_string(count) + ", " +
                     base::EscapedForDisplay(name, base::Backslashes::kKept) + ", " + Bytes(left) +
                     " left";
  // The cut is at the end, so a long name costs the amount left first and keeps the row numbers.
  if (text.size() > kProgressRoom) text.resize(kProgressRoom);
  progress_(text);
  progress_shown_ = true;
}

// The order of the tests matters: the caller's own cause wins, and the exit status is used only
// when a command ran, without an error and without being refused.
std::string BatchLog::Reason(std::string_view cause) const {
  if (!cause.empty()) return std::string(cause);
  if (!last_ran_) return "could not be run";
  if (last_result_.error != 0) {
    return last_tool_ + " could not be run (error " + std::to_string(last_result_.error) + ")";
  }
  if (last_result_.refused) {
    return last_lines_.empty() ? "the line was refused" : last_lines_.front();
  }
  const int status = last_result_.exit_status;
  // Shells report a process ended by a signal as 128 plus its number, so 137 becomes signal 9.
  if (status >= 128) return last_tool_ + " was ended by signal " + std::to_string(status - 128);
  return last_tool_ + " ended with status " + std::to_string(status);
}

void BatchLog::StepDone(process::Step step, int status, std::string_view shown,
                        std::string_view cause) {
  const bool failed = status != 0;
  if (quiet_ && !failed) return;
  std::string text = Prefix() + (step == process::Step::kStamp ? "stamp: " : "comment: ") +
                     std::string(Trimmed(shown));
  if (failed) text += " (" + Reason(cause) + ")";
  Line(text);
}

void BatchLog::Notice(std::string_view text) {
  Line(Prefix() + std::string(text));
}

void BatchLog::ScanLines(const host::CommandOutput& output) {
  const int status = output.result.exit_status;
  const bool findings = status == host::kScanFound || status == host::kScanIncomplete ||
                        status == host::kScanFoundAndIncomplete;
  // Quiet, SCAN's output matters only when its status tells of findings or gaps and the command
  // itself neither failed to run nor was refused.
  if (quiet_ && (!findings || output.result.error != 0 || output.result.refused)) return;
  bool any = false;
  for (const std::string& line : output.lines) {
    if (quiet_ && !IsFindingOrGap(line)) continue;
    if (!line.empty()) Line(Prefix() + "SCAN: " + line);
    any = true;
  }
  // A run that did not scan everything without a line saying what: all it said.
  if (quiet_ && !any) {
    for (const std::string& line : output.lines) {
      if (!line.empty()) Line(Prefix() + "SCAN: " + line);
    }
  }
}

void BatchLog::CommandEnded(const host::CommandOutput& output) {
  last_ran_ = true;
  last_tool_ = ToolOf(output.command_line);
  last_lines_.clear();
  for (const std::string& line : output.lines) {
    // Empty lines are dropped so that the front line Reason quotes for a refused command has
    // something in it.
    if (!line.empty()) last_lines_.push_back(line);
  }
  last_result_ = output.result;
  // SCAN is handled before the quiet test below because its findings must be logged even then; the
  // output of other tools is not.
  if (last_tool_ == "SCAN") {
    ScanLines(output);
    return;
  }
  if (quiet_) return;
  for (const std::string& line : last_lines_) Line(Prefix() + last_tool_ + ": " + line);
}

std::string BatchLog::Described(const errors::Failure& failure) {
  std::string text = std::string(errors::StandardDescription(failure.number)) + " (error " +
                     std::to_string(failure.number) + ")";
  if (!failure.place.empty()) text += " while " + failure.place;
  return text;
}

void BatchLog::Error(const errors::Failure& failure) {
  if (quiet_) return;
  Line(Prefix() + Described(failure));
}

void BatchLog::Say(std::string_view text, bool always) {
  if (quiet_ && !always) return;
  Line("ruk: " + std::string(text));
}

void BatchLog::Complain(std::string_view text) {
  // The progress line and the complaint share standard error, so the line is erased first or the
  // complaint would run on behind it.
  EndProgress();
  const std::string shown =
      base::EscapedForDisplay("ruk: " + std::string(text), base::Backslashes::kKept);
  if (complain_) complain_(shown);
}

void BatchLog::EndProgress() {
  // The flag is set only after progress_ has been called, so an empty writer is never called here,
  // which would throw.
  if (!progress_shown_) return;
  progress_("");
  progress_shown_ = false;
}

}  // namespace ruk::control

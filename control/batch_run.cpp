/*
 * Takes the archives of the current directory through the passes with nobody at the keys and turns
 * the outcome into an exit status. RunBatch makes the log the receiver of errors, then Run loads
 * the settings, collects the archives, runs the passes and writes the summary. The starting flag,
 * owned by RunBatch and cleared by Run, decides whether an error ends the run or is just logged.
 * An end of the program thrown on the way is caught in RunBatch and becomes a status too.
 */
#include "control/batch_run.h"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "control/closing_summary.h"
#include "dirsvc/dos_services.h"
#include "dirsvc/zip_table.h"
#include "errors/traps.h"
#include "host/batch/archive_sizes.h"
#include "process/archive_name.h"

namespace ruk::control {
namespace {

// The words of the closing summary, as the status field shows them but never shortened.
std::string SummaryWords(const ProgramState& state) {
  // With unlimited room OutcomeText stops at its first and longest wording. It returns an empty
  // text when nothing failed and nothing was infected, which selects the success wording.
  std::string text =
      OutcomeText(state.zip_count, state.failed_archives.size(), state.infected_archives.size(),
                  std::numeric_limits<std::size_t>::max());
  if (text.empty()) text = std::to_string(state.zip_count) + " files successfully processed!";
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Whether the current directory holds an archive, without the none-found exit.
bool AnyArchive(const std::string& path) {
  dirsvc::SearchBuffer buffer;
  dirsvc::SearchStatus status = 0;
  dirsvc::FindFirst(dirsvc::ZipSearchPattern(path), buffer, status);
  return status == 0;
}

// Every error is the log's; during the start, before any archive is touched, it ends the run.
void InstallLogTraps(BatchLog& log, const bool& starting) {
  errors::SetDispatcher([&log, &starting](const errors::Failure& failure) {
    if (starting) {
      log.Complain("cannot start: " + BatchLog::Described(failure));
      // Throwing is the way out of LoadSettings here: an answer returned to it would make it
      // either go on without settings or try again.
      throw errors::ProgramEnd{kBatchIncomplete};
    }
    log.Error(failure);
    // Continuing, not repeating: with nobody there to mend the cause, a repeated step could fail
    // for ever.
    return errors::Resume::kContinue;
  });
  errors::SetReporter([&log](const errors::Failure& failure) {
    log.Say("ended by an error: " + BatchLog::Described(failure), true);
    log.Complain("ended by an error: " + BatchLog::Described(failure));
    throw errors::ProgramEnd{kBatchIncomplete};
  });
}

int Run(Program& program, BatchLog& log, bool& starting) {
  ProgramState& state = program.state;
  const Routines& routines = program.routines;
  state.marker_file = "RUK.PRO";
  state.work_directory_suffix = "\\URK-DIR";
  try {
    routines.LoadSettings(state.settings, state.marker);
  } catch (const errors::ProgramEnd&) {
    // The marker is made before the settings are read: gone again with the run.
    starting = false;
    // With starting already false, an error raised by the deletion is logged and does not replace
    // the ProgramEnd being passed on.
    if (state.marker.made) routines.DeleteMarkerFile(state.marker_file, state.marker);
    throw;
  }
  errors::Arm(errors::Trap::kErrorTrap);
  starting = false;

  state.current_path = routines.CurrentDirectory(routines.CurrentDrive());
  if (!AnyArchive(state.current_path)) {
    log.Say("No ZIP files in current directory!", true);
    routines.DeleteMarkerFile(state.marker_file, state.marker);
    return kBatchClean;
  }
  routines.CollectZipFiles(program.console, state.current_path, state.zip_table, state.zip_count,
                           state.marker);
  const bool left_out = state.zip_table.left_out;
  if (left_out) log.Say(dirsvc::LeftOutNotice(state.zip_table), true);
  std::vector<std::uint64_t> sizes;
  // Row 1 goes to index 0, the shift that ArchiveBegun makes up for with row - 1.
  for (int i = 1; i <= state.zip_count; ++i) {
    sizes.push_back(host::batch::ArchiveSize(process::BlankFreeName(state.zip_table.Row(i))));
  }
  log.SetArchiveSizes(std::move(sizes));

  ProcessingPasses(program, false);
  log.LeaveArchive();
  log.EndProgress();
  log.Say(SummaryWords(state), true);
  routines.DeleteMarkerFile(state.marker_file, state.marker);
  // Incomplete outranks found: one failed archive and two infected ones give 2, not 1.
  if (!state.failed_archives.empty() || left_out) return kBatchIncomplete;
  return state.infected_archives.empty() ? kBatchClean : kBatchFound;
}

}  // namespace

int RunBatch(Program& program, BatchLog& log) {
  bool starting = true;
  InstallLogTraps(log, starting);
  int status = kBatchIncomplete;
  try {
    status = Run(program, log, starting);
  } catch (const errors::ProgramEnd& end) {
    // A ProgramEnd means that Run did not reach its own return, so a status of 0 must not pass for
    // a clean run.
    status = end.status == 0 ? kBatchIncomplete : end.status;
  }
  log.EndProgress();
  // A log with lines missing may have lost a finding, so this overrides even a clean status.
  if (log.WriteFailed()) return kBatchIncomplete;
  return status;
}

}  // namespace ruk::control

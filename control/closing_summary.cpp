#include "control/closing_summary.h"

#include <cstddef>
#include <string>

#include "base/result.h"
#include "cells/colour.h"
#include "control/main_screen_refresh.h"
#include "host/scan_context.h"
#include "screen/frames.h"
#include "screen/main_screen_fields.h"

namespace ruk::control {

using cells::Blinking;
using cells::Colour;

namespace {

// The room on the status row from column 10 that leaves the prompt after the text (15
// columns of arrow and blanks, " Hit Any Key ", 2 more) on the row.
constexpr std::size_t kSummaryRoom = 81 - 10 - (15 + 13 + 2);

struct Wording {
  const char* processed;
  const char* failed;    // before the count of findings
  const char* infected;  // at the end
};

// Longest first; the last fits the largest counts.
constexpr Wording kWordings[] = {
    {"files processed,", "failed,", "infected!"},
    {"processed,", "failed,", "infected!"},
    {"files,", "failed,", "infected!"},
    {"files,", "failed,", "inf.!"},
};

// A count as WriteNumber writes it: a blank, the digits, a blank.
std::string NumberForm(std::size_t n) {
  return " " + std::to_string(n) + " ";
}

std::string Worded(const Wording& wording, std::int16_t processed, std::size_t failed,
                   std::size_t infected) {
  std::string text = NumberForm(static_cast<std::size_t>(processed)) + wording.processed;
  if (failed > 0 && infected > 0) {
    return text + NumberForm(failed) + wording.failed + NumberForm(infected) + wording.infected;
  }
  if (failed > 0) return text + NumberForm(failed) + "failed!";
  return text + NumberForm(infected) + wording.infected;
}

// The scan pass's engine: started before the stamp pass, so that its loading is done by
// the time the first directory is scanned, and given to every command line until the scan
// pass ends, however it ends.
class WarmEngine {
 public:
  WarmEngine(screen::CommandLines& commands, host::ScanService* service)
      : commands_(commands), service_(service) {
    if (service_ == nullptr) return;
    const base::Result<std::string> address = service_->Start();
    if (!address) failure_ = address.failure().words;
    commands_.SetCommandVariable(host::kScanServiceVariable, address ? *address : "");
  }
  ~WarmEngine() { End(); }
  WarmEngine(const WarmEngine&) = delete;
  WarmEngine& operator=(const WarmEngine&) = delete;
  // Why the service could not be started; empty when it runs, or none is used.
  const std::string& Failure() const { return failure_; }
  void End() {
    if (service_ == nullptr) return;
    commands_.SetCommandVariable(host::kScanServiceVariable, "");
    service_->Stop();
    service_ = nullptr;
  }

 private:
  screen::CommandLines& commands_;
  host::ScanService* service_;
  std::string failure_;
};

}  // namespace

std::string OutcomeText(std::int16_t processed, std::size_t failed, std::size_t infected,
                        std::size_t room) {
  std::string text;
  if (failed == 0 && infected == 0) return text;
  for (const Wording& wording : kWordings) {
    text = Worded(wording, processed, failed, infected);
    if (text.size() <= room) break;
  }
  return text;
}

void Processing(Program& program) {
  ProcessingPasses(program, true);
  ClosingSummary(program);
}

void ProcessingPasses(Program& program, bool refresh) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  const Routines& routines = program.routines;
  state.current_path = routines.CurrentDirectory(routines.CurrentDrive());
  screen::CommandLines& commands = console.Commands();
  WarmEngine engine(commands, state.settings.UseScan.IsYes() ? program.scan_service : nullptr);
  process::PassWatcher& watcher = *program.watcher;
  routines.StampAndComment(console, commands, state.settings, state.zip_table, state.zip_count,
                           state.marker_file, state.marker, state.failed_archives, watcher);
  if (state.settings.UseScan.IsYes()) {
    BlankStatusField(console);
    console.MoveTo(screen::kStatusField.start, 0);
    console.SetColor(Colour::kYellow, Colour::kBlue);
    if (state.settings.Sound.IsYes()) console.Beep();
    console.WriteLine("Proceeding with virus SCAN.......");
    watcher.Pause(console, 3);
    state.current_path = routines.CurrentDirectory(routines.CurrentDrive());
    routines.ScanArchives(console, commands, state.settings, state.current_path, state.zip_table,
                          state.zip_count, state.work_directory_suffix, state.failed_archives,
                          state.infected_archives, engine.Failure(), watcher);
    engine.End();
    if (refresh) RefreshMainScreen(program, state.current_path);
  }
}

void ClosingSummary(Program& program) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  BlankStatusField(console);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  // The summary starts one column left of the status field, on its label's last column.
  console.MoveTo(screen::kStatusField.start.Left(1), 0);
  if (state.settings.Sound.IsYes()) {
    for (int i = 0; i < 3; ++i) console.Beep();
  }
  if (state.zip_count > 0 && (!state.failed_archives.empty() || !state.infected_archives.empty())) {
    // Failures and findings are never reported as success.
    console.Write(OutcomeText(state.zip_count, state.failed_archives.size(),
                              state.infected_archives.size(), kSummaryRoom));
  } else if (state.zip_count > 0) {
    console.WriteNumber(state.zip_count);
    console.Write("files successfully processed!");
  } else {
    console.Write(" Aborted - Files NOT processed!");
  }
  screen::HitAnyKeyPrompt(console, "             \xAF ", " \xAE", Blinking(Colour::kBrightWhite),
                          Colour::kLightRed, Colour::kBlue, screen::PromptEnd::kLineEnd,
                          screen::PromptCursor::kHidden);
  program.routines.DeleteMarkerFile(state.marker_file, state.marker);
  console.SetColor(Colour::kLightGrey, Colour::kBlack);
  for (int i = 0; i < 4; ++i) console.WriteLine("");
  console.EndProgram();
}

}  // namespace ruk::control

#include "control/closing_summary.h"

#include "control/command_loop.h"
#include "screen/frames.h"

namespace ruk::control {

void Processing(Program& program) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  const Routines& routines = program.routines;
  state.current_path = routines.CurrentDirectory(routines.CurrentDrive());
  routines.StampAndComment(console, state.settings, state.zip_table, state.zip_count,
                           state.marker_file, state.marker, state.failed_archives);
  if (state.settings.UseScan == "Yes") {
    BlankStatusField(console);
    console.MoveTo(22, 11, 0);
    console.SetColor(14, 1);
    if (state.settings.Sound == "Yes") console.Beep();
    console.WriteLine("Proceeding with virus SCAN.......");
    console.Pause(3);
    state.current_path = routines.CurrentDirectory(routines.CurrentDrive());
    routines.ScanArchives(console, state.settings, state.current_path, state.zip_table,
                          state.zip_count, state.work_directory_suffix, state.failed_archives);
    RefreshMainScreen(program, state.current_path);
  }
  ClosingSummary(program);
}

void ClosingSummary(Program& program) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  BlankStatusField(console);
  console.SetColor(14, 1);
  console.MoveTo(22, 10, 0);
  if (state.settings.Sound == "Yes") {
    for (int i = 0; i < 3; ++i) console.Beep();
  }
  if (state.zip_count > 0 && !state.failed_archives.empty()) {
    // Failures are never reported as success.
    console.WriteNumber(state.zip_count);
    console.Write("files processed,");
    console.WriteNumber(static_cast<std::int16_t>(state.failed_archives.size()));
    console.Write("failed!");
  } else if (state.zip_count > 0) {
    console.WriteNumber(state.zip_count);
    console.Write("files successfully processed!");
  } else {
    console.Write(" Aborted - Files NOT processed!");
  }
  screen::HitAnyKeyPrompt(console, "             \xAF ", " \xAE", 31, 12, 1,
                          screen::PromptEnd::kLineEnd, screen::PromptCursor::kHidden);
  program.routines.DeleteMarkerFile(state.marker_file, state.marker);
  console.SetColor(7, 0);
  for (int i = 0; i < 4; ++i) console.WriteLine("");
  console.EndProgram();
}

}  // namespace ruk::control

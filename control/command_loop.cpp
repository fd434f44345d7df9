#include "control/command_loop.h"

#include <optional>

#include "cells/colour.h"
#include "control/closing_summary.h"
#include "control/main_screen_refresh.h"
#include "screen/frames.h"
#include "screen/main_screen_fields.h"

namespace ruk::control {

using cells::Blinking;
using cells::Colour;

namespace {

const std::string kRule(32, '-');

// Demands exactly one character, so that CommandLoop can switch on key[0] alone and let its
// default case stand for "5".
bool IsMenuKey(const std::string& key) {
  return key.size() == 1 && key[0] >= '1' && key[0] <= '5';
}

// The shell of key 4 ended in a directory the program could not move into: say why RUK
// came back where it was before the next turn redraws the screen.
void TellDirectoryRefused(screen::Console& console, const std::string& why) {
  console.SetColor(Colour::kLightRed, Colour::kBlack);
  console.WriteLine("");
  console.WriteLine(why + ": RUK stays in this one.");
  screen::HitAnyKeyPrompt(console, "\xAF", "\xAE", Blinking(Colour::kLightRed),
                          Colour::kBrightWhite, Colour::kBlack, screen::PromptEnd::kLineEnd,
                          screen::PromptCursor::kAsItWas);
}

// The shell ended in another directory. RUK follows it only when that directory can be
// locked for this RUK and its marker file made there as at start-up; only then is the
// marker in this directory deleted and the other one entered.
void FollowShell(Program& program, const std::string& host_directory) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  const Routines& routines = program.routines;
  // On kNone the other directory is locked but not yet entered, so every later way out must either
  // enter it or give it up. The refusals return with the marker here and the program state
  // unchanged.
  switch (routines.LockShellDirectory(host_directory)) {
    case DirectoryRefusal::kNone:
      break;
    case DirectoryRefusal::kAlreadyHere:
      return;
    case DirectoryRefusal::kAnotherRuk:
      TellDirectoryRefused(console, "Another RUK is already working in that directory");
      return;
    case DirectoryRefusal::kCannotEnter:
      TellDirectoryRefused(console, "RUK cannot enter that directory");
      return;
  }
  // Kept apart from state.marker, which must go on describing the file in this directory until
  // that one has been deleted.
  host::fileops::MarkerFile made;
  const std::string refusal = routines.MakeMarkerThere(state.marker_file, made);
  if (!refusal.empty()) {
    routines.GiveUpShellDirectory();
    TellDirectoryRefused(console, "RUK cannot make its marker file there (" + refusal + ")");
    return;
  }
  // A marker the user deleted in the shell shows its error box here, as at the end.
  routines.DeleteMarkerFile(state.marker_file, state.marker);
  if (!routines.EnterShellDirectory()) {
    routines.GiveUpShellDirectory();
    TellDirectoryRefused(console, "RUK cannot enter that directory");
    return;
  }
  // Recorded only once the directory is entered; from here on the closing summary deletes this
  // file. The name in state.marker_file stays the same.
  state.marker = made;
}

}  // namespace

std::string WaitForMenuKey(screen::Console& console) {
  for (;;) {
    std::string key = console.WaitKey();
    if (IsMenuKey(key)) return key;
  }
}

void CommandInterpreter(Program& program) {
  screen::Console& console = program.console;
  console.SetColor(Colour::kLightBlue, Colour::kBlack);
  console.ClearScreen();
  console.WriteLine("");
  console.WriteLine(kRule);
  console.Write("* ");
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.Write("Type 'EXIT' to return to RUK");
  console.SetColor(Colour::kLightBlue, Colour::kBlack);
  console.WriteLine(" *");
  console.WriteLine(kRule);
  console.SetColor(Colour::kLightGrey, Colour::kBlack);
  const std::optional<std::string> ended_in = console.Commands().RunShell();
  if (ended_in) FollowShell(program, *ended_in);
}

void CommandLoop(Program& program) {
  screen::Console& console = program.console;
  ProgramState& state = program.state;
  for (;;) {
    state.start_processing = StartProcessing::kNo;
    state.current_path = program.routines.CurrentDirectory(program.routines.CurrentDrive());
    RefreshMainScreen(program, state.current_path);
    console.MoveTo(screen::kStatusField.start, 0);
    console.SetColor(Colour::kYellow, Colour::kBlue);
    console.Write("Awaiting Command");
    if (state.zip_table.left_out) {
      console.SetColor(Colour::kLightRed, Colour::kBlue);
      console.Write(" - " + dirsvc::LeftOutNotice(state.zip_table));
    }
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    console.MoveTo(screen::kKeyEntry, 1);
    const std::string key = WaitForMenuKey(console);
    console.WriteLine(key);
    switch (key[0]) {
      case '1':
        state.start_processing = StartProcessing::kYes;
        break;
      case '2':
        program.routines.ConfigurationMenu(console, state.settings, state.config_done);
        break;
      case '3':
        program.routines.ListZipFiles(console, state.current_path, state.zip_table,
                                      state.zip_count);
        break;
      case '4':
        CommandInterpreter(program);
        break;
      default:  // '5'
        state.zip_count = 0;
        ClosingSummary(program);
    }
    if (state.start_processing == StartProcessing::kYes) Processing(program);
  }
}

}  // namespace ruk::control

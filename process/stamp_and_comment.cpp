#include "cells/colour.h"
#include "host/file_ops.h"
#include "process/archive_name.h"
#include "process/passes.h"
#include "screen/main_screen_fields.h"

namespace ruk::process {

using cells::Blinking;
using cells::Colour;
using screen::Field;

namespace {

constexpr std::string_view kProcessingFiles = "Processing files";
// The status field's room after "Processing files" and a blank.
constexpr Field kAfterProcessingFiles =
    screen::kStatusField.After(static_cast<int>(kProcessingFiles.size()) + 1);

// A step's word ("Working ", its outcome, the scan's state), one blank into its field.
void MoveToStepWord(screen::Console& console, Field step) {
  console.MoveTo(step.start.Right(1), 0);
}

void Blank(screen::Console& console, Field field) {
  console.MoveTo(field.start, 0);
  console.Write(std::string(static_cast<std::size_t>(field.width), ' '));
}

// What became of one step, written over its "Working " mark; returns the word shown.
std::string_view WriteOutcome(screen::Console& console, Field step, int status,
                              std::string_view success) {
  MoveToStepWord(console, step);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  const std::string_view shown = status == 0 ? success : "Failed   ";
  console.Write(shown);
  return shown;
}

void ClearPanel(screen::Console& console) {
  console.SetColor(Colour::kYellow, Colour::kBlue);
  Blank(console, screen::kCurrentFile);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  Blank(console, screen::kStampState);
  Blank(console, screen::kCommentState);
  Blank(console, screen::kScanState);
}

void Working(screen::Console& console, Field step) {
  MoveToStepWord(console, step);
  console.SetColor(Blinking(Colour::kLightRed), Colour::kBlue);
  console.Write("Working ");
}

// Why an archive was not stamped (the cause and ", not stamped"), on the status line after
// "Processing files", where it stays until the pass ends.
void TellNotStamped(screen::Console& console, const std::string& cause) {
  console.MoveTo(kAfterProcessingFiles.start, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.Write(cause.substr(0, static_cast<std::size_t>(kAfterProcessingFiles.width)));
}

}  // namespace

void StampAndComment(screen::Console& console, screen::CommandLines& commands,
                     const config::Settings& settings, const dirsvc::ZipTable& table,
                     std::int16_t count, std::string_view marker_file,
                     const host::fileops::MarkerFile& marker, FailedArchives& failed,
                     PassWatcher& watcher) {
  const bool sound = settings.Sound.IsYes();
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.MoveTo(screen::kStatusField.start, 0);
  console.Write(kProcessingFiles);
  for (int i = 1; i <= count; ++i) {
    if (sound) console.Beep();
    ClearPanel(console);
    console.MoveTo(screen::kCurrentFile.start, 0);
    console.SetColor(Colour::kYellow, Colour::kBlue);
    console.Write(table.Row(i));
    const std::string name = BlankFreeName(table.Row(i));
    watcher.ArchiveBegun(false, i, count, name);

    Working(console, screen::kStampState);
    // Another process may have put something else under the marker's name since the last
    // archive: PKZIP is handed the name only while it is still the file made at start-up.
    const host::fileops::FileResult<> checked = host::fileops::CheckMarker(marker_file, marker);
    int stamped = 0;
    std::string not_stamped;
    if (!checked) {
      stamped = checked.failure().number;
      not_stamped = checked.failure().words + ", not stamped";
      TellNotStamped(console, not_stamped);
    } else {
      stamped =
          commands.RunCommand("PKZIP -!a " + name + " " + std::string(marker_file) + " > NUL");
    }
    watcher.StepDone(Step::kStamp, stamped,
                     WriteOutcome(console, screen::kStampState, stamped, "Completed"), not_stamped);

    int commented = 0;
    if (settings.AddComment.IsYes()) {
      Working(console, screen::kCommentState);
      if (sound) console.Beep();
      commented = commands.RunCommand("PKZIP -z " + name + " < " + settings.CommentFile + " > NUL");
      watcher.StepDone(Step::kComment, commented,
                       WriteOutcome(console, screen::kCommentState, commented, "Completed"), "");
    } else {
      commented = commands.RunCommand("PKZIP -z " + name + " < NUL > NUL");
      watcher.StepDone(Step::kComment, commented,
                       WriteOutcome(console, screen::kCommentState, commented, "None"), "");
    }
    if (stamped != 0 || commented != 0) failed.insert(i);

    MoveToStepWord(console, screen::kScanState);
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    console.Write(settings.UseScan.IsYes() ? "Active   " : "Inactive ");
    watcher.Pause(console, 1);
  }
}

}  // namespace ruk::process

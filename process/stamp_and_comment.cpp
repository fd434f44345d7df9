#include "cells/colour.h"
#include "host/file_ops.h"
#include "process/archive_name.h"
#include "process/passes.h"

namespace ruk::process {

using cells::Blinking;
using cells::Colour;

namespace {

// What became of one step, written over its "Working " mark; returns the word shown.
std::string_view WriteOutcome(screen::Console& console, int row, int status,
                              std::string_view success) {
  console.MoveTo(row, 32, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  const std::string_view shown = status == 0 ? success : "Failed   ";
  console.Write(shown);
  return shown;
}

void ClearPanel(screen::Console& console) {
  console.MoveTo(16, 19, 0);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write(std::string(19, ' '));
  console.MoveTo(18, 31, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.Write(std::string(18, ' '));
  console.MoveTo(19, 31, 0);
  console.Write(std::string(18, ' '));
  console.MoveTo(20, 31, 0);
  console.Write(std::string(18, ' '));
}

void Working(screen::Console& console, int row) {
  console.MoveTo(row, 32, 0);
  console.SetColor(Blinking(Colour::kLightRed), Colour::kBlue);
  console.Write("Working ");
}

// Why an archive was not stamped (the cause and ", not stamped"), on the status line after
// "Processing files" (columns 28 to 79), where it stays until the pass ends.
void TellNotStamped(screen::Console& console, const std::string& cause) {
  console.MoveTo(22, 28, 0);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.Write(cause.substr(0, 52));
}

}  // namespace

void StampAndComment(screen::Console& console, const config::Settings& settings,
                     const dirsvc::ZipTable& table, std::int16_t count,
                     std::string_view marker_file, const host::fileops::MarkerFile& marker,
                     FailedArchives& failed, PassWatcher& watcher) {
  const bool sound = settings.Sound == "Yes";
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.MoveTo(22, 11, 0);
  console.Write("Processing files");
  for (int i = 1; i <= count; ++i) {
    if (sound) console.Beep();
    ClearPanel(console);
    console.MoveTo(16, 19, 0);
    console.SetColor(Colour::kYellow, Colour::kBlue);
    console.Write(table.Row(i));
    const std::string name = BlankFreeName(table.Row(i));
    watcher.ArchiveBegun(false, i, count, name);

    Working(console, 18);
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
      stamped = console.RunCommand("PKZIP -!a " + name + " " + std::string(marker_file) + " > NUL");
    }
    watcher.StepDone(Step::kStamp, stamped, WriteOutcome(console, 18, stamped, "Completed"),
                     not_stamped);

    int commented = 0;
    if (settings.AddComment == "Yes") {
      Working(console, 19);
      if (sound) console.Beep();
      commented = console.RunCommand("PKZIP -z " + name + " < " + settings.CommentFile + " > NUL");
      watcher.StepDone(Step::kComment, commented, WriteOutcome(console, 19, commented, "Completed"),
                       "");
    } else {
      commented = console.RunCommand("PKZIP -z " + name + " < NUL > NUL");
      watcher.StepDone(Step::kComment, commented, WriteOutcome(console, 19, commented, "None"), "");
    }
    if (stamped != 0 || commented != 0) failed.insert(i);

    console.MoveTo(20, 32, 0);
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    console.Write(settings.UseScan == "Yes" ? "Active   " : "Inactive ");
    watcher.Pause(console, 1);
  }
}

}  // namespace ruk::process

#include "cells/colour.h"
#include "process/archive_name.h"
#include "process/notice.h"
#include "process/passes.h"
#include "process/work_directory.h"
#include "screen/frames.h"

namespace ruk::process {

using cells::Blinking;
using cells::Colour;

void ScanArchives(screen::Console& console, screen::CommandLines& commands,
                  const config::Settings& settings, const std::string& path,
                  const dirsvc::ZipTable& table, std::int16_t count,
                  std::string_view work_directory_suffix, FailedArchives& failed,
                  InfectedArchives& infected, std::string_view service_failure,
                  PassWatcher& watcher) {
  WorkDirectory work(path, work_directory_suffix);

  console.SetColor(Colour::kLightGrey, Colour::kBlack);
  console.ClearScreen();
  screen::DrawTitleBar(console);
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.Write("Performing virus SCAN on");
  console.SetColor(Colour::kLightRed, Colour::kBlack);
  console.WriteNumber(count);
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine(".ZIP files.....");
  console.WriteLine("");
  if (!service_failure.empty()) {
    Notice(console, watcher,
           "The scanning service could not start (" + std::string(service_failure) +
               "): SCAN loads the signatures itself");
  }
  for (int i = 1; i <= count; ++i) {
    console.WriteLine("");
    screen::DrawSeparator(console);
    console.SetColor(Blinking(Colour::kLightRed), Colour::kBlack);
    console.Write("UNZIP'ing & SCANning: ");
    console.SetColor(Colour::kBrightWhite, Colour::kBlack);
    console.WriteLine(table.Row(i));
    screen::DrawSeparator(console);
    console.WriteLine("");
    const std::string name = BlankFreeName(table.Row(i));
    watcher.ArchiveBegun(true, i, count, name);

    // Every archive is extracted into a work directory of its own: never on top of
    // anything, not even what an earlier archive left.
    if (const WorkDirectory::Occupant there = work.Look();
        there != WorkDirectory::Occupant::kNothing) {
      Notice(console, watcher,
             work.Name() +
                 (there == WorkDirectory::Occupant::kThisRunsRemains
                      ? " still holds what could not be removed: "
                      : " was here before this run: ") +
                 name + " not scanned");
      failed.insert(i);
      continue;
    }
    work.Extracting();
    const int status = commands.RunCommand("PKUNZIP -dq " + name + " " + work.Path() + " > NUL");
    work.Extracted();
    if (status != 0) {
      Notice(console, watcher, "PKUNZIP could not extract all of " + name + ": not fully scanned");
      failed.insert(i);
    }
    if (settings.Sound.IsYes()) console.Beep();
    TreeOutcome outcome;
    ScanTree(console, commands, settings, work.Path(), name, outcome, watcher);
    if (outcome.not_fully_scanned) failed.insert(i);
    if (outcome.found) infected.insert(i);
    if (const auto why = work.RemoveRemains()) {
      Notice(console, watcher,
             "What " + name + " left in " + work.Name() + " could not be removed: " + *why);
      failed.insert(i);
    }
  }
  console.WriteLine("");
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.WriteLine("");
  screen::DrawSeparator(console);
  console.SetColor(Colour::kLightRed, Colour::kBlack);
  console.WriteLine("                            Virus SCAN completed!");
  screen::DrawSeparator(console);
  console.WriteLine("");
  watcher.ScanCompletedPrompt(console);
}

}  // namespace ruk::process

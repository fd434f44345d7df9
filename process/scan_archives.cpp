#include <optional>

#include "base/result.h"
#include "cells/colour.h"
#include "host/dosview/abandon.h"
#include "host/dosview/identity.h"
#include "host/dosview/remains.h"
#include "process/archive_name.h"
#include "process/notice.h"
#include "process/passes.h"
#include "screen/frames.h"

namespace ruk::process {

using cells::Blinking;
using cells::Colour;

namespace {

// The work directory below `path`; at the root of a drive (C:\) with a single backslash.
std::string WorkDirectoryOf(const std::string& path, std::string_view suffix) {
  if (!path.empty() && path.back() == '\\' && !suffix.empty() && suffix.front() == '\\') {
    suffix.remove_prefix(1);
  }
  return path + std::string(suffix);
}

}  // namespace

void ScanArchives(screen::Console& console, const config::Settings& settings,
                  const std::string& path, const dirsvc::ZipTable& table, std::int16_t count,
                  std::string_view work_directory_suffix, FailedArchives& failed,
                  InfectedArchives& infected, std::string_view service_failure,
                  PassWatcher& watcher) {
  std::string work_directory;
  work_directory = WorkDirectoryOf(path, work_directory_suffix);
  std::string_view work_name = work_directory_suffix;
  while (!work_name.empty() && work_name.front() == '\\') work_name.remove_prefix(1);
  // The work directory this run's extraction made, so that only that one is removed after
  // the walk while a directory that was there before is never touched (a link put there
  // is an entry of its own, never the directory it points to).
  std::optional<host::dosview::Identity> made_here;
  // However the pass is left, a signal afterwards removes nothing the normal end keeps.
  struct Unmark {
    ~Unmark() { host::dosview::KeepIfEndedBySignal(); }
  } unmark;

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
    if (const auto there = host::dosview::IdentityOf(work_directory)) {
      Notice(console, watcher,
             std::string(work_name) +
                 (there == made_here ? " still holds what could not be removed: "
                                     : " was here before this run: ") +
                 name + " not scanned");
      failed.insert(i);
      continue;
    }
    host::dosview::RemoveIfEndedBySignal(work_directory);
    const int status = console.RunCommand("PKUNZIP -dq " + name + " " + work_directory + " > NUL");
    made_here = host::dosview::IdentityOf(work_directory);
    if (status != 0) {
      Notice(console, watcher, "PKUNZIP could not extract all of " + name + ": not fully scanned");
      failed.insert(i);
    }
    if (settings.Sound == "Yes") console.Beep();
    TreeOutcome outcome;
    ScanTree(console, settings, work_directory, name, outcome, watcher);
    if (outcome.not_fully_scanned) failed.insert(i);
    if (outcome.found) infected.insert(i);
    // What the walk could not remove is this run's own, and goes now; once it is gone,
    // whatever appears there next was not made by this run.
    const auto left = host::dosview::IdentityOf(work_directory);
    if (!left) {
      made_here.reset();
    } else if (left == made_here) {
      if (const base::Result<void> removed = host::dosview::RemoveTree(work_directory, *made_here);
          !removed) {
        Notice(console, watcher,
               "What " + name + " left in " + std::string(work_name) +
                   " could not be removed: " + removed.failure().words);
        failed.insert(i);
      } else {
        made_here.reset();
      }
    }
    host::dosview::KeepIfEndedBySignal();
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

/*
 * Shows the settings as a summary page, then asks whether they are correct and whether to save
 * them. A "No" to the first question returns false before saving is offered. After that the result
 * is true whether the save was declined, failed or succeeded. Settings are only read here, so
 * changing an answer takes another round of questions.
 */
#include <string>

#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "config/settings_file.h"
#include "config/settings_shown.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Blinking;
using cells::Colour;

namespace {

using screen::Console;

// A summary line: label in bright white on blue, value in light red on blue, line end; cursor
// hidden.
void Show(Console& console, int row, int column, const char* label, const std::string& value) {
  console.MoveTo(row, column, 0);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write(label);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(value);
}

}  // namespace

bool ConfirmSettings(Console& console, const Settings& settings) {
  DrawDialogFrame(console);
  console.MoveTo(8, 3, 0);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write(" Current Settings: ");

  // The label follows the setting too: with comments on it introduces the file in use, otherwise
  // it names the option itself.
  Show(console, 10, 4,
       settings.AddComment == "Yes" ? "[1] Using this file for ZIP comments....... "
                                    : "[1] Add comment text file to .ZIPs......... ",
       ShownComment(settings));
  Show(console, 11, 4, "[2] Use McAfee's SCAN during processing.... ", settings.UseScan);
  const bool scan = settings.UseScan == "Yes";
  if (scan) {
    Show(console, 12, 7, "(a) Allow Memory Checking............... ", ShownMemoryCheck(settings));
    Show(console, 13, 7, "(b) Scan all files including data....... ", ShownScanAllFiles(settings));
    Show(console, 14, 7, "(c) Generate report after SCAN.......... ", ShownReport(settings));
  }
  // The three SCAN lines fill rows 12 to 14, so the sound line goes to row 15 with SCAN on and
  // moves up to 12 without it.
  Show(console, scan ? 15 : 12, 4, "[3] Allow sound during file processing..... ", settings.Sound);

  console.MoveTo(18, 4, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Are all parameters correct (Y/n)? ");
  console.Beep();
  std::string correct;
  screen::AskYesNo(console, correct);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(correct);
  if (correct == "No") return false;

  console.MoveTo(20, 4, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Save settings to disk (Y/n)? ");
  std::string save;
  screen::AskYesNo(console, save);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  // Written without a line end, so that the message about the saved file can follow the answer on
  // row 20.
  console.Write(save);
  // A save that failed (and whose error the trap has shown) is not reported as done.
  if (save == "Yes" && StoreSettings(settings)) {
    console.SetColor(Colour::kYellow, Colour::kBlue);
    console.Write("         * Configuration file saved *");
  }

  // The cursor is hidden here because the prompt is told to leave it as it was.
  console.MoveTo(22, 28, 0);
  screen::HitAnyKeyPrompt(console, std::string(23, ' ') + "\xAF", "\xAE",
                          Blinking(Colour::kLightRed), Colour::kBrightWhite, Colour::kBlue,
                          screen::PromptEnd::kStayOnRow, screen::PromptCursor::kAsItWas);
  return true;
}

}  // namespace ruk::config

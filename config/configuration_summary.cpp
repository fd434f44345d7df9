/*
 * Shows the settings as they now stand and takes two decisions: whether they are right, and
 * whether to write them to disk. The lines are drawn from top to bottom, with the scan details
 * left out when scanning is off. A No to the first question returns before saving is offered;
 * after a Yes, the page saves if asked, waits for a key and reports the settings confirmed.
 */
#include <string>
#include <string_view>

#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "config/settings_file.h"
#include "config/settings_shown.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Blinking;
using cells::Colour;

namespace {

using screen::Answer;
using screen::Console;
using screen::Place;

constexpr Place kHeading{8, 3};
constexpr Place kConfirmQuestion{18, 4};
constexpr Place kSaveQuestion{20, 4};
constexpr Place kKeyPrompt{22, 28};

// A summary line: label in bright white on blue, value in light red on blue, line end; cursor
// hidden.
void Show(Console& console, Place place, const char* label, std::string_view value) {
  console.MoveTo(place, 0);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write(label);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(value);
}

}  // namespace

bool ConfirmSettings(Console& console, const Settings& settings) {
  DrawDialogFrame(console);
  console.MoveTo(kHeading, 0);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write(" Current Settings: ");

  Show(console, {10, 4},
       settings.AddComment.IsYes() ? "[1] Using this file for ZIP comments....... "
                                   : "[1] Add comment text file to .ZIPs......... ",
       ShownComment(settings));
  // [2] and [3] show their texts as held.
  Show(console, {11, 4}, "[2] Use McAfee's SCAN during processing.... ", settings.UseScan.Text());
  const bool scan = settings.UseScan.IsYes();
  if (scan) {
    // The settings hold memory checking and the report inverted, as NoMemoryCheck and NoReport, so
    // their raw texts would contradict these labels; the Shown functions supply the wording
    // instead.
    Show(console, {12, 7}, "(a) Allow Memory Checking............... ", ShownMemoryCheck(settings));
    Show(console, {13, 7}, "(b) Scan all files including data....... ",
         ShownScanAllFiles(settings));
    Show(console, {14, 7}, "(c) Generate report after SCAN.......... ", ShownReport(settings));
  }
  // Follows the last line drawn: row 15 after (c) on row 14, or row 12 straight after [2] on row
  // 11.
  Show(console, {scan ? 15 : 12, 4}, "[3] Allow sound during file processing..... ",
       settings.Sound.Text());

  console.MoveTo(kConfirmQuestion, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Are all parameters correct (Y/n)? ");
  console.Beep();
  const Answer correct = screen::AskYesNo(console);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(screen::AnswerText(correct));
  // Nothing has been stored at this point, and the settings are const here, so the caller gets
  // them back just as the questions left them.
  if (correct == Answer::kNo) return false;

  console.MoveTo(kSaveQuestion, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Save settings to disk (Y/n)? ");
  const Answer save = screen::AskYesNo(console);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.Write(screen::AnswerText(save));
  // A save that failed (and whose error the trap has shown) is not reported as done.
  if (save == Answer::kYes && StoreSettings(settings)) {
    console.SetColor(Colour::kYellow, Colour::kBlue);
    console.Write("         * Configuration file saved *");
  }

  console.MoveTo(kKeyPrompt, 0);
  screen::HitAnyKeyPrompt(console, std::string(23, ' ') + "\xAF", "\xAE",
                          Blinking(Colour::kLightRed), Colour::kBrightWhite, Colour::kBlue,
                          screen::PromptEnd::kStayOnRow, screen::PromptCursor::kAsItWas);
  // Confirmation alone decides the result: it is true as well when saving was declined or failed,
  // so the dialog counts as done and the settings hold in memory.
  return true;
}

}  // namespace ruk::config

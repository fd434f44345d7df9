#include "mainscreen/main_screen.h"

#include <string>
#include <string_view>

#include "cells/colour.h"
#include "config/settings_shown.h"
#include "screen/frames.h"
#include "screen/main_screen_fields.h"

namespace ruk::mainscreen {

using cells::Colour;
using screen::Console;
using screen::DrawBox;
using screen::DrawTitleBar;
using screen::Place;

namespace {

std::string Repeat(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

// Every position of the main screen is moved to with the cursor hidden.
void WriteAt(Console& console, Place place, Colour foreground, Colour background,
             std::string_view text) {
  console.MoveTo(place, 0);
  console.SetColor(foreground, background);
  console.Write(text);
}

// A label that ends where the field it names begins.
void WriteBefore(Console& console, Place field, std::string_view label) {
  WriteAt(console, field.Left(static_cast<int>(label.size())), Colour::kBrightWhite, Colour::kBlue,
          label);
}

void SettingLine(Console& console, Place place, const char* label, std::string_view value) {
  WriteAt(console, place, Colour::kBrightWhite, Colour::kBlue, label);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.WriteLine(value);
}

// The room for the comment file's name: from column 30 to its field's edge, column 49, beside
// the vertical line. A longer name is cut there, as the current path is cut at its room, so
// that it never runs over the line, the right-hand panel or the rows below.
constexpr std::size_t kCommentRoom = 20;

// The six settings lines; their values start in column 30.
void SettingsLines(Console& console, const config::Settings& settings) {
  const bool scan = settings.UseScan.IsYes();
  const std::string not_applicable = "N/A";
  SettingLine(console, {9, 7},
              "\xFE Add ZIP comment   =  ", config::ShownComment(settings).substr(0, kCommentRoom));
  SettingLine(console, {10, 7}, "\xFE Allow sound       =  ", settings.Sound.Shown());
  SettingLine(console, {11, 7}, "\xFE Use virus SCAN    =  ", settings.UseScan.Shown());
  SettingLine(console, {12, 9}, "\xF9 Memory Checking =  ",
              scan ? config::ShownMemoryCheck(settings) : not_applicable);
  SettingLine(console, {13, 9}, "\xF9 Scan data files =  ",
              scan ? config::ShownScanAllFiles(settings) : not_applicable);
  SettingLine(console, {14, 9},
              "\xF9 Generate Report =  ", scan ? config::ShownReport(settings) : not_applicable);
}

}  // namespace

// Drawn in this order: where two parts write the same cell, the later wins (a long path runs
// under the parts drawn after it).
void DrawMainScreen(Console& console, const config::Settings& settings, std::string path) {
  DrawTitleBar(console);
  DrawBox(console, screen::kMainBox, Colour::kLightBlue, Colour::kBlue);
  console.SetColor(Colour::kBlack, Colour::kBlue);
  for (int row = 8; row <= 20; ++row) {
    console.MoveTo(row, 50, 0);
    console.Write("\xBA");
  }
  WriteAt(console, {6, 3}, Colour::kBrightWhite, Colour::kBlack, " Current Directory: ");
  WriteAt(console, {6, 23}, Colour::kYellow, Colour::kBlue, " ");
  console.Write(path);
  WriteAt(console, {7, 2}, Colour::kBlack, Colour::kBlue, Repeat('\xCD', 48));
  console.WriteLine("\xCB" + Repeat('\xCD', 29));
  WriteAt(console, {21, 2}, Colour::kBlack, Colour::kBlue, Repeat('\xCD', 48));
  console.WriteLine("\xCA" + Repeat('\xCD', 29));
  WriteAt(console, {15, 2}, Colour::kBlack, Colour::kBlue, Repeat('\xC4', 48));
  console.Write("\xB6");
  WriteAt(console, {11, 50}, Colour::kBlack, Colour::kBlue, "\xC7");
  console.Write(Repeat('\xC4', 29));
  WriteAt(console, {8, 3}, Colour::kBrightWhite, Colour::kBlack, " Current Settings: ");
  SettingsLines(console, settings);
  WriteAt(console, {8, 52}, Colour::kBrightWhite, Colour::kBlue, "Number of .ZIP files found");
  WriteAt(console, {9, 52}, Colour::kBrightWhite, Colour::kBlue, "in current directory");
  WriteBefore(console, screen::kCountField, "=> ");
  WriteAt(console, {12, 55}, Colour::kBrightWhite, Colour::kBlack, " Command Menu ");
  WriteAt(console, {14, 55}, Colour::kBrightWhite, Colour::kBlue, "[1] Start processing");
  WriteAt(console, {15, 55}, Colour::kBrightWhite, Colour::kBlue, "[2] Change settings");
  WriteAt(console, {16, 55}, Colour::kBrightWhite, Colour::kBlue, "[3] List ZIP files");
  WriteAt(console, {17, 55}, Colour::kBrightWhite, Colour::kBlue, "[4] Shell to DOS");
  WriteAt(console, {18, 55}, Colour::kBrightWhite, Colour::kBlue, "[5] Exit program");
  WriteAt(console, {16, 3}, Colour::kBrightWhite, Colour::kBlack, " Current File: ");
  WriteBefore(console, screen::kStampState.start, "Authenticity Verification: ");
  WriteBefore(console, screen::kCommentState.start, "Include ZIP comment (-z) : ");
  WriteBefore(console, screen::kScanState.start, "McAfee's Virus SCANning  : ");
  WriteBefore(console, screen::kKeyEntry, "Select: ");
  WriteBefore(console, screen::kStatusField.start, " Status: ");
}

}  // namespace ruk::mainscreen

#include "mainscreen/main_screen.h"

#include <string>

#include "config/settings_shown.h"
#include "screen/frames.h"

namespace ruk::mainscreen {

using screen::Console;
using screen::DrawBox;
using screen::DrawTitleBar;

namespace {

std::string Repeat(char character, int count) {
  return std::string(static_cast<std::size_t>(count), character);
}

// Every position of the main screen is moved to with the cursor hidden.
void WriteAt(Console& console, int row, int column, int foreground, int background,
             const std::string& text) {
  console.MoveTo(row, column, 0);
  console.SetColor(foreground, background);
  console.Write(text);
}

void SettingLine(Console& console, int row, int column, const char* label,
                 const std::string& value) {
  WriteAt(console, row, column, 15, 1, label);
  console.SetColor(12, 1);
  console.WriteLine(value);
}

// The room for the comment file's name: from column 30 to the box's inside edge, column 79.
// A longer name is cut there, so that it never reaches the frame nor wraps onto the rows
// below.
constexpr std::size_t kCommentRoom = 50;

// The six settings lines; their values start in column 30.
void SettingsLines(Console& console, const config::Settings& settings) {
  const bool scan = settings.UseScan == "Yes";
  const std::string not_applicable = "N/A";
  SettingLine(console, 9, 7,
              "\xFE Add ZIP comment   =  ", config::ShownComment(settings).substr(0, kCommentRoom));
  SettingLine(console, 10, 7, "\xFE Allow sound       =  ", config::ShownYesNo(settings.Sound));
  SettingLine(console, 11, 7, "\xFE Use virus SCAN    =  ", config::ShownYesNo(settings.UseScan));
  SettingLine(console, 12, 9, "\xF9 Memory Checking =  ",
              scan ? config::ShownMemoryCheck(settings) : not_applicable);
  SettingLine(console, 13, 9, "\xF9 Scan data files =  ",
              scan ? config::ShownScanAllFiles(settings) : not_applicable);
  SettingLine(console, 14, 9,
              "\xF9 Generate Report =  ", scan ? config::ShownReport(settings) : not_applicable);
}

}  // namespace

// Drawn in this order: where two parts write the same cell, the later wins (a long path, or
// a comment file name over the vertical line, runs under the parts drawn after it).
void DrawMainScreen(Console& console, const config::Settings& settings, std::string path) {
  DrawTitleBar(console);
  DrawBox(console, 5, 1, 23, 80, 9, 1);
  console.SetColor(0, 1);
  for (int row = 8; row <= 20; ++row) {
    console.MoveTo(row, 50, 0);
    console.Write("\xBA");
  }
  WriteAt(console, 6, 3, 15, 0, " Current Directory: ");
  WriteAt(console, 6, 23, 14, 1, " ");
  console.Write(path);
  WriteAt(console, 7, 2, 0, 1, Repeat('\xCD', 48));
  console.WriteLine("\xCB" + Repeat('\xCD', 29));
  WriteAt(console, 21, 2, 0, 1, Repeat('\xCD', 48));
  console.WriteLine("\xCA" + Repeat('\xCD', 29));
  WriteAt(console, 15, 2, 0, 1, Repeat('\xC4', 48));
  console.Write("\xB6");
  WriteAt(console, 11, 50, 0, 1, "\xC7");
  console.Write(Repeat('\xC4', 29));
  WriteAt(console, 8, 3, 15, 0, " Current Settings: ");
  SettingsLines(console, settings);
  WriteAt(console, 8, 52, 15, 1, "Number of .ZIP files found");
  WriteAt(console, 9, 52, 15, 1, "in current directory");
  WriteAt(console, 10, 52, 15, 1, "=> ");
  WriteAt(console, 12, 55, 15, 0, " Command Menu ");
  WriteAt(console, 14, 55, 15, 1, "[1] Start processing");
  WriteAt(console, 15, 55, 15, 1, "[2] Change settings");
  WriteAt(console, 16, 55, 15, 1, "[3] List ZIP files");
  WriteAt(console, 17, 55, 15, 1, "[4] Shell to DOS");
  WriteAt(console, 18, 55, 15, 1, "[5] Exit program");
  WriteAt(console, 16, 3, 15, 0, " Current File: ");
  WriteAt(console, 18, 4, 15, 1, "Authenticity Verification: ");
  WriteAt(console, 19, 4, 15, 1, "Include ZIP comment (-z) : ");
  WriteAt(console, 20, 4, 15, 1, "McAfee's Virus SCANning  : ");
  WriteAt(console, 20, 55, 15, 1, "Select: ");
  WriteAt(console, 22, 2, 15, 1, " Status: ");
}

}  // namespace ruk::mainscreen

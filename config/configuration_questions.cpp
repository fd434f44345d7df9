#include <string>

#include "base/ascii.h"
#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Colour;

namespace {

using screen::Console;

constexpr int kEntryRow = 9;
constexpr int kEntryColumn = 45;

// Label in yellow on blue and question in bright white on blue at (row, column), cursor visible;
// then the answer, written in light red on blue with or without a line end.
std::string Ask(Console& console, int row, int column, const char* label, const char* question,
                bool line_end) {
  console.MoveTo(row, column, 1);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write(label);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write(question);
  std::string answer;
  screen::AskYesNo(console, answer);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  if (line_end) {
    console.WriteLine(answer);
  } else {
    console.Write(answer);
  }
  return answer;
}

std::string Trimmed(const std::string& entry) {
  const std::size_t first = entry.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const std::size_t last = entry.find_last_not_of(' ');
  std::string name = entry.substr(first, last + 1 - first);
  return base::AsciiUpper(name);
}

// Blanks the cells a refused entry of `length` characters took, row after row from the
// entry's first cell, and puts back the box's side edges it ran over.
void EraseEntry(Console& console, std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) {
    const std::size_t cell = static_cast<std::size_t>(kEntryColumn - 1) + k;
    const int row = kEntryRow + static_cast<int>(cell / 80);
    const int column = static_cast<int>(cell % 80) + 1;
    if (row > 22) break;
    console.MoveTo(row, column);
    const bool edge = column == 1 || column == 80;
    console.SetColor(edge ? Colour::kLightBlue : Colour::kLightRed, Colour::kBlue);
    console.Write(edge ? "\xDB" : " ");
  }
}

// The comment file's name. The settings file cannot hold a double quote, so an entry with
// one is refused with the bell and asked for again in the same place.
void AskCommentFile(Console& console, Settings& settings) {
  console.MoveTo(kEntryRow, 8, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Enter the ZIP comment FILENAME.EXT ");
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write("> ");
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  std::string entry = console.ReadLine(true);
  while (entry.find('"') != std::string::npos) {
    console.Beep();
    EraseEntry(console, entry.size());
    console.MoveTo(kEntryRow, kEntryColumn, 1);
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    entry = console.ReadLine(true);
  }
  settings.CommentFile = Trimmed(entry);
  if (settings.CommentFile.empty()) {
    settings.AddComment = "No";
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    console.Write("Cancelled");
  }
}

}  // namespace

void AskQuestions(Console& console, Settings& settings) {
  DrawDialogFrame(console);

  const std::string add_comment =
      Ask(console, 8, 4, "[1] ", "Add ZIP comments to processed files...............(Y/n)? ", true);
  settings.AddComment = add_comment;
  const bool file_question = add_comment == "Yes";
  if (file_question) AskCommentFile(console, settings);

  const int scan_row = file_question ? 11 : 10;
  const std::string use_scan =
      Ask(console, scan_row, 4, "[2] ", "Use McAfee Associates' virus SCAN program.........(Y/n)? ",
          false);
  settings.UseScan = use_scan;
  const bool scan = use_scan == "Yes";
  if (!scan) {
    settings.ScanAllFiles.clear();
    settings.NoMemoryCheck.clear();
    settings.NoReport.clear();
  }
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  if (scan) {
    const std::string memory =
        Ask(console, scan_row + 1, 8, "(a) ", "Allow Memory Checking during SCAN   (Y/n)? ", true);
    settings.NoMemoryCheck = memory == "Yes" ? "No" : "Yes";
    settings.ScanAllFiles =
        Ask(console, scan_row + 2, 8, "(b) ", "Scan all files including data files (Y/n)? ", true);
    const std::string report =
        Ask(console, scan_row + 3, 8, "(c) ", "Generate Report on virus after SCAN (Y/n)? ", false);
    settings.NoReport = report == "Yes" ? "No" : "Yes";
  }
  settings.Sound = Ask(console, scan_row + (scan ? 5 : 2), 4, "[3] ",
                       "Allow sound during file processing................(Y/n)? ", true);
  console.Pause(1);
}

}  // namespace ruk::config

#include <string>

#include "base/ascii.h"
#include "cells/colour.h"
#include "config/configuration_pages.h"
#include "screen/frames.h"

namespace ruk::config {

using cells::Colour;

namespace {

using screen::Answer;
using screen::Console;
using screen::Place;

// The file question's line, and where its entry begins.
constexpr Place kFileQuestion{9, 8};
constexpr Place kEntry{9, 45};
// The last row an erased entry may reach, above the box's bottom edge.
constexpr int kLastInnerRow = 22;

// Label in yellow on blue and question in bright white on blue at `place`, cursor visible;
// then the answer, written in light red on blue with or without a line end.
Answer Ask(Console& console, Place place, const char* label, const char* question, bool line_end) {
  console.MoveTo(place, 1);
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write(label);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write(question);
  const Answer answer = screen::AskYesNo(console);
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  if (line_end) {
    console.WriteLine(screen::AnswerText(answer));
  } else {
    console.Write(screen::AnswerText(answer));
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
    const Place place = kEntry.Advanced(k);
    if (place.row > kLastInnerRow) break;
    console.MoveTo(place);
    const bool edge = place.column == 1 || place.column == 80;
    console.SetColor(edge ? Colour::kLightBlue : Colour::kLightRed, Colour::kBlue);
    console.Write(edge ? "\xDB" : " ");
  }
}

// The comment file's name. The settings file cannot hold a double quote, so an entry with
// one is refused with the bell and asked for again in the same place.
void AskCommentFile(Console& console, Settings& settings) {
  console.MoveTo(kFileQuestion, 1);
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  console.Write("Enter the ZIP comment FILENAME.EXT ");
  console.SetColor(Colour::kYellow, Colour::kBlue);
  console.Write("> ");
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  std::string entry = console.ReadLine(true);
  while (entry.find('"') != std::string::npos) {
    console.Beep();
    EraseEntry(console, entry.size());
    console.MoveTo(kEntry, 1);
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    entry = console.ReadLine(true);
  }
  settings.CommentFile = Trimmed(entry);
  if (settings.CommentFile.empty()) {
    settings.AddComment = YesNoText::Of(Answer::kNo);
    console.SetColor(Colour::kLightRed, Colour::kBlue);
    console.Write("Cancelled");
  }
}

}  // namespace

void AskQuestions(Console& console, Settings& settings) {
  DrawDialogFrame(console);

  const Answer add_comment = Ask(console, {8, 4}, "[1] ",
                                 "Add ZIP comments to processed files...............(Y/n)? ", true);
  settings.AddComment = YesNoText::Of(add_comment);
  const bool file_question = add_comment == Answer::kYes;
  if (file_question) AskCommentFile(console, settings);

  // [2] and what follows move down a row when the file question took one.
  const Place scan_question{file_question ? 11 : 10, 4};
  const Place sub_question = scan_question.Right(4);
  const Answer use_scan = Ask(console, scan_question, "[2] ",
                              "Use McAfee Associates' virus SCAN program.........(Y/n)? ", false);
  settings.UseScan = YesNoText::Of(use_scan);
  const bool scan = use_scan == Answer::kYes;
  if (!scan) {
    settings.ScanAllFiles = YesNoText();
    settings.NoMemoryCheck = YesNoText();
    settings.NoReport = YesNoText();
  }
  console.SetColor(Colour::kBrightWhite, Colour::kBlue);
  if (scan) {
    settings.NoMemoryCheck =
        YesNoText::InvertedOf(Ask(console, sub_question.Down(1), "(a) ",
                                  "Allow Memory Checking during SCAN   (Y/n)? ", true));
    settings.ScanAllFiles = YesNoText::Of(Ask(console, sub_question.Down(2), "(b) ",
                                              "Scan all files including data files (Y/n)? ", true));
    settings.NoReport =
        YesNoText::InvertedOf(Ask(console, sub_question.Down(3), "(c) ",
                                  "Generate Report on virus after SCAN (Y/n)? ", false));
  }
  settings.Sound =
      YesNoText::Of(Ask(console, scan_question.Down(scan ? 5 : 2), "[3] ",
                        "Allow sound during file processing................(Y/n)? ", true));
  console.Pause(1);
}

}  // namespace ruk::config

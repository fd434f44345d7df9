/*
 * Finds the ZIP archives of a directory and shows them as a screen listing. CollectZipFiles turns
 * the caller's path into a search pattern, in place, and fills the table and count from the
 * matches. ListZipFiles has to be given that changed path, because it cuts the pattern off again
 * for display. A first search that fails ends the program, so code running after a collection can
 * rely on at least one name.
 */
#include "dirsvc/zip_table.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cells/colour.h"
#include "dirsvc/deletion.h"
#include "dirsvc/dos_services.h"
#include "errors/traps.h"
#include "screen/frames.h"
#include "screen/main_screen_fields.h"

namespace ruk::dirsvc {

using cells::Blinking;
using cells::Colour;

namespace {

constexpr std::string_view kSearchPattern = "\\*.ZIP";

// No archive here: say so, remove the marker file and end the program.
[[noreturn]] void NoneFound(screen::Console& console, const host::fileops::MarkerFile& marker) {
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.MoveTo(screen::kCountField, 0);
  console.Write("0");
  console.SetColor(Colour::kLightRed, Colour::kBlack);
  console.MoveTo(screen::kStatusField.start, 0);
  console.Beep();
  console.Beep();
  console.Write(" No ZIP files in current directory! ");
  console.MoveTo(screen::kKeyEntry, 0);
  screen::HitAnyKeyPrompt(console, "\xAF", "\xAE", Blinking(Colour::kBrightWhite),
                          Colour::kLightRed, Colour::kBlue, screen::PromptEnd::kStayOnRow,
                          screen::PromptCursor::kHidden);
  console.SetColor(Colour::kLightGrey, Colour::kBlack);
  // The marker file goes only once the prompt is answered, and before EndProgram, which does not
  // return.
  DeleteMarkerFile("RUK.PRO", marker);
  for (int i = 0; i < 4; ++i) console.WriteLine("");
  console.EndProgram();
}

}  // namespace

std::string ZipSearchPattern(const std::string& path) {
  // "C:\ZIPS" gives "C:\ZIPS\*.ZIP", while "C:\" already ends in a backslash and takes the pattern
  // without its own. The empty test comes first because back() needs a character.
  const bool root = !path.empty() && path.back() == '\\';
  return path + std::string(root ? kSearchPattern.substr(1) : kSearchPattern);
}

std::string WithoutSearchPattern(const std::string& path) {
  // A path shorter than the pattern gives an empty string. Without the test the unsigned
  // subtraction would wrap round and the whole path would come back.
  return path.substr(
      0, path.size() >= kSearchPattern.size() ? path.size() - kSearchPattern.size() : 0);
}

void CollectZipFiles(screen::Console& console, std::string& path, ZipTable& table,
                     std::int16_t& count, const host::fileops::MarkerFile& marker) {
  errors::Arm(errors::Trap::kErrorTrap);
  path = ZipSearchPattern(path);
  SearchBuffer buffer;
  SearchStatus status = 0;
  FindFirst(path, buffer, status);
  if (status != 0) NoneFound(console, marker);
  count = 0;
  table.left_out = false;
  do {
    ++count;
    DirEntry entry;
    DecodeEntry(buffer, entry);
    const auto row = static_cast<std::size_t>(count);
    // Rows are added but never removed, so after a smaller second collection the table is longer
    // than the count, and the count alone tells which rows are current.
    if (table.rows.size() < row) table.rows.resize(row);
    table.rows[row - 1] = entry.Name;
    // The next entry is fetched before the capacity is tested, so that status tells whether
    // another archive exists: with a capacity of 3, three archives leave left_out false and a
    // fourth sets it. Stopping here also keeps the 16-bit count from passing 32767.
    FindNext(buffer, status);
    if (count >= table.capacity) {
      table.left_out = status == 0;
      break;
    }
  } while (status == 0);
}

std::string LeftOutNotice(const ZipTable& table) {
  return "Only the first " + std::to_string(table.capacity) + " archives are taken";
}

void ListZipFiles(screen::Console& console, const std::string& path, const ZipTable& table,
                  std::int16_t count) {
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  console.ClearScreen();
  console.WriteLine("");
  console.Write("  Current Directory: ");
  console.SetColor(Colour::kLightBlue, Colour::kBlue);
  console.Write(" \xB0\xB1\xB2\xDB ");
  console.SetColor(Colour::kLightRed, Colour::kBlue);
  console.Write(WithoutSearchPattern(path));
  console.SetColor(Colour::kLightBlue, Colour::kBlue);
  console.WriteLine(" \xDB\xB2\xB1\xB0 ");
  console.SetColor(Colour::kDarkGrey, Colour::kBlack);
  console.WriteLine("");
  console.Write("\xC0");
  console.Write(std::string(77, '\xC4'));
  console.WriteLine("\xD9");
  console.SetColor(Colour::kBrightWhite, Colour::kBlack);
  // Only rows that exist: a count beyond the table never reads past it.
  const int shown = std::min<int>(count, static_cast<int>(table.rows.size()));
  for (int i = 1; i <= shown; ++i) {
    console.Write(" ");
    console.WriteZoned(table.Row(i));
  }
  // Ends a row that is only partly filled, at five names to a row: 7 names leave two on the last
  // row, 10 leave none.
  if (count % 5 != 0) console.WriteLine("");
  if (table.left_out) {
    console.SetColor(Colour::kLightRed, Colour::kBlack);
    console.WriteLine(" " + LeftOutNotice(table));
  }
  console.SetColor(Colour::kDarkGrey, Colour::kBlack);
  console.Write("\xDA");
  console.Write(std::string(77, '\xC4'));
  console.WriteLine("\xBF");
  console.WriteLine("");
  screen::HitAnyKeyPrompt(console, std::string(29, ' ') + "\xAF ", " \xAE",
                          Blinking(Colour::kBrightWhite), Colour::kLightRed, Colour::kBlack,
                          screen::PromptEnd::kLineEnd, screen::PromptCursor::kHidden);
}

}  // namespace ruk::dirsvc

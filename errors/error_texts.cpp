/*
 * Maps error numbers to two wordings, one for the trap's box and one for plain reports. Both
 * lookups go through Find and differ in the text they pick and in what they give for a number
 * outside the table. The views they return point at string literals, so they stay valid for the
 * whole run.
 */
#include <array>
#include <string_view>

#include "errors/errors.h"

namespace ruk::errors {
namespace {

// One row of the table. The array size is written out: a 39th row does not compile until 38 is
// raised, and a size larger than the rows leaves entries numbered 0 with empty texts, which a
// lookup of 0 would find.
struct ErrorText {
  int number;
  std::string_view trap_text;
  std::string_view description;
};

// The general trap's texts keep their leading blanks: they centre the text in the box.
constexpr std::array<ErrorText, 38> kErrorTexts{{
    {3, " RETURN without GOSUB", "RETURN without GOSUB"},
    {5, "Illegal function call", "Illegal function call"},
    {6, "     Overflow!", "Overflow"},
    {7, "   Out of memory!", "Out of memory"},
    {9, "Subscript out of range", "Subscript out of range"},
    {11, "  Division by Zero", "Division by zero"},
    {14, " Out of string space", "Out of string space"},
    {16, " Formula too complex", "String formula too complex"},
    {19, "     No RESUME", "No RESUME"},
    {20, " RESUME without error", "RESUME without error"},
    {24, "   Device timeout", "Device timeout"},
    {25, "    Device fault", "Device fault"},
    {27, "    Out of paper", "Out of paper"},
    {39, "  CASE ELSE expected", "CASE ELSE expected"},
    {50, "   FIELD overflow", "FIELD overflow"},
    {51, "   Internal error", "Internal error"},
    {52, " Bad file name/number", "Bad file name or number"},
    {53, "   File not found!", "File not found"},
    {54, "   Bad file mode", "Bad file mode"},
    {55, "  File already open", "File already open"},
    {56, "FIELD statement active", "FIELD statement active"},
    {57, "  Device I/O error!", "Device I/O error"},
    {58, " File already exists!", "File already exists"},
    {59, "  Bad record length", "Bad record length"},
    {61, "     Disk full!", "Disk full"},
    {62, "Input past end of file", "Input past end of file"},
    {63, "  Bad record number", "Bad record number"},
    {64, "   Bad file name!", "Bad file name"},
    {67, "   Too many files!", "Too many files"},
    {68, " Device unavailable", "Device unavailable"},
    {69, "Comm. buffer overflow", "Communication-buffer overflow"},
    {70, "  Permission denied", "Permission denied"},
    {71, "   Disk not ready!", "Disk not ready"},
    {72, "  Disk media error!", "Disk-media error"},
    {73, " Feature unavailable", "Advanced feature unavailable"},
    {74, " Rename across disks", "Rename across disks"},
    {75, "Path/file access error", "Path/File access error"},
    {76, "   Path not found!", "Path not found"},
}};

// Linear search; the first row with the number wins, so a duplicate further down would never be
// seen.
const ErrorText* Find(int number) {
  for (const auto& text : kErrorTexts) {
    if (text.number == number) return &text;
  }
  return nullptr;
}

}  // namespace

// An unknown number such as 4 gives an empty view, which tells the caller that no text exists. Its
// data pointer is null, so go by the size.
std::string_view TrapText(int number) {
  const ErrorText* text = Find(number);
  return text ? text->trap_text : std::string_view{};
}

// Never empty: 53 gives "File not found", 4 gives "Unprintable error".
std::string_view StandardDescription(int number) {
  const ErrorText* text = Find(number);
  return text ? text->description : std::string_view{"Unprintable error"};
}

}  // namespace ruk::errors

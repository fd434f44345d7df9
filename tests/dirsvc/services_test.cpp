/*
 * Checks the answers that the program's DOS calls give: the current drive and directory as DOS
 * text, the register-level interrupt call, and character removal. A TempTree stands for drive C:,
 * and its Cd call decides which directory the answers describe, so each directory test builds its
 * tree before asking. The interrupt tests pass registers in and read the results from an output
 * set, which may be the same object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dirsvc/dos_services.h"
#include "dirsvc/interrupt.h"
#include "tests/support/temp_tree.h"

namespace ruk::dirsvc {
namespace {

using testing::TempTree;

TEST(CurrentDrive, IsC) {
  EXPECT_EQ(CurrentDrive(), "C:");
}

TEST(CurrentDirectory, RootSubdirectoryAndDriveTexts) {
  TempTree tree;
  EXPECT_EQ(CurrentDirectory(""), "C:\\");
  tree.Dir("ZIPS/NEW");
  tree.Dir("My Zips");
  tree.Cd("ZIPS/NEW");
  const std::pair<const char*, const char*> cases[] = {
      {"", "C:\\ZIPS\\NEW"},
      {"C:", "C:\\ZIPS\\NEW"},
      {"c", "C:\\ZIPS\\NEW"},
      {"cxyz", "C:\\ZIPS\\NEW"},
      {"D:", ""},
      {"A", ""},
      {"1", ""},
  };
  for (const auto& [drive, directory] : cases)
    EXPECT_EQ(CurrentDirectory(drive), directory) << drive;
  EXPECT_EQ(CurrentDirectory(""), CurrentDirectory(CurrentDrive()));
  tree.Cd("My Zips");
  // The blank keeps "My Zips" from being a plain DOS name, so its alias is reported instead of the
  // host name.
  EXPECT_EQ(CurrentDirectory(""), "C:\\MY~TCINT");
}

TEST(CurrentDirectory, NoSixtyFourByteLimit) {
  TempTree tree;
  const std::string deep =
      "DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY/DIRECTRY";
  tree.Dir(deep);
  tree.Cd(deep);
  std::string expected = "C:\\" + deep;
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  // Eight names of 8 characters, 7 separators and the 3 of "C:\" make 74 characters.
  EXPECT_GT(expected.size(), 64u);
  EXPECT_EQ(CurrentDirectory(""), expected);
}

TEST(CurrentDirectory, DeletedUnderUsIsEmpty) {
  TempTree tree;
  tree.Dir("GONE");
  tree.Cd("GONE");
  std::filesystem::remove(tree.Path("GONE"));
  EXPECT_EQ(CurrentDirectory(""), "");
  EXPECT_EQ(CurrentDrive(), "C:");
}

TEST(InterruptCall, NumberAbove255IsRefused) {
  RegisterSet registers;
  registers.ax = 0x1900;
  registers.bx = 0x1234;
  // One more than a byte can hold, the first number refused.
  std::int16_t number = 256;
  RegisterSet out;
  InterruptCall(number, registers, out);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(out.bx, 0);  // nothing stored
  number = 0x21;
  InterruptCall(number, registers, out);
  EXPECT_EQ(number, 0x21);
  EXPECT_EQ(out.ax & 0xFF, 2);
  EXPECT_EQ(out.bx, 0x1234);
}

TEST(InterruptCall, UnknownFunctionSetsCarryAndFlagsAreMasked) {
  ShortRegisterSet registers;
  registers.ax = 0x3000 | 0x00;  // not answered here
  // Every bit starts set, so the later mask check fails if a bit outside 0x0FD5 is passed through.
  registers.flags = 0xFFFF;
  std::int16_t number = 0x21;
  InterruptCall(number, registers, registers);
  EXPECT_TRUE(registers.flags & kCarryFlag);
  EXPECT_EQ(registers.flags & ~0x0FD5, 0);
  EXPECT_EQ(registers.ax, 1);
}

TEST(InterruptCall, TransferAddressAndSegmentKeptByMinusOne) {
  std::string area(43, ' ');
  const RegisteredBuffer memory(area);
  RegisterSet r;
  r.ax = 0x1A00;
  r.ds = memory.Segment();
  r.dx = 0;
  std::int16_t number = 0x21;
  InterruptCall(number, r, r);
  RegisterSet get;
  get.ax = 0x2F00;
  get.ds = kKeepSegment;
  get.es = kKeepSegment;
  InterruptCall(number, get, get);
  EXPECT_EQ(get.es, memory.Segment());
  EXPECT_EQ(get.bx, 0);
  EXPECT_EQ(get.ds, memory.Segment());  // DS kept from the previous call
  // The transfer address still points into area, so it has to be moved away before area and memory
  // go out of scope.
  r.ds = 0;
  InterruptCall(number, r, r);  // back to the default area
}

TEST(RemoveChars, Table) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"A B  C", " ", "ABC"},       {"", " ", ""}, {"A B", "", "A B"}, {"ABCBA", "AB", "C"},
      {"C:\\ZIPS", "\\:", "CZIPS"},
  };
  for (const auto& [text, set, result] : cases) EXPECT_EQ(RemoveChars(text, set), result);
}

}  // namespace
}  // namespace ruk::dirsvc

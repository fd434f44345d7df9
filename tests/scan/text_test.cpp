/*
 * Checks two text helpers: one writes bytes unfit for showing as hex, the other breaks a long line
 * into pieces within the column limit. Fixed strings go in and the results are compared; the tests
 * share no state.
 */
#include "tools/scanner/text.h"

#include <gtest/gtest.h>

namespace ruk::tools::scanner {
namespace {

// A backslash is doubled, so a name that really contains the characters \x09 cannot be mistaken
// for one holding a tab.
TEST(Escaped, ControlBytesAndBrokenUtf8BecomeHexOnly) {
  struct Case {
    std::string name, shown;
  } const cases[] = {
      {"plain.com", "plain.com"},
      {"tab\there", "tab\\x09here"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b[2J", "c1\\xC2\\x9B[2J"},    // CSI as a UTF-8 C1 control
      {"bad\xff\xc3", "bad\\xFF\\xC3"},        // not UTF-8, and cut short
      {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},  // é stays
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(Escaped(c.name), c.shown) << c.shown;
}

TEST(Fitted, LinesKeepEveryCharacterWithinTheColumns) {
  const std::string words =
      "Infected: " + std::string(90, 'x') + " -- a rather long signature name";
  const std::string wide = "\xe6\xbc\xa2\xe5\xad\x97";  // two wide characters
  std::string wide_line;
  for (int i = 0; i < 50; ++i) wide_line += wide;
  for (const std::string& line : {words, wide_line, std::string(79, 'y'), std::string(80, 'z')}) {
    std::string joined;
    const std::vector<std::string> lines = Fitted(line);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(Columns(lines[i]), kLineColumns) << lines[i];
      if (i > 0) {
        ASSERT_TRUE(lines[i].starts_with("  ")) << lines[i];
        joined += lines[i].substr(2);
        // A break right after "Infected:" would leave 9 bytes, under half the limit, and fail
        // here.
        if (lines[i - 1].size() < kLineColumns / 2) ADD_FAILURE() << "short break " << lines[i - 1];
      } else {
        joined += lines[i];
      }
    }
    // Blanks are dropped on both sides: no other character may be lost or reordered, but a blank
    // at a break may go.
    std::string without_blanks = line, joined_without = joined;
    std::erase(without_blanks, ' ');
    std::erase(joined_without, ' ');
    EXPECT_EQ(joined_without, without_blanks);
  }
  EXPECT_EQ(Fitted(std::string(79, 'y')).size(), 1u);
}

}  // namespace
}  // namespace ruk::tools::scanner

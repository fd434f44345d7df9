/*
 * Checks how SplitCommandLine cuts a line into words, an input target, an output target and an
 * append flag, without running anything. One table compares each part of the result for lines that
 * must split, and a second test feeds lines whose redirection sign has no word after it and
 * expects an empty result.
 */
#include "host/runner/command_line.h"

#include <gtest/gtest.h>

namespace ruk::host::runner {
namespace {

using Words = std::vector<std::string>;

TEST(SplitCommandLine, WordsAndRedirections) {
  struct Case {
    std::string line;
    Words words;
    std::optional<std::string> input, output;
    bool append;
  };
  const Case cases[] = {
      {"PKZIP -!a DATA.ZIP RUK.PRO > NUL",
       {"PKZIP", "-!a", "DATA.ZIP", "RUK.PRO"},
       {},
       "NUL",
       false},
      {"PKZIP -z DATA.ZIP < NOTE.TXT > NUL", {"PKZIP", "-z", "DATA.ZIP"}, "NOTE.TXT", "NUL", false},
      {"PKZIP -z DATA.ZIP<NOTE.TXT>>LOG", {"PKZIP", "-z", "DATA.ZIP"}, "NOTE.TXT", "LOG", true},
      {"SCAN D /NOPAUSE /A  /NOMEM  /REPORT R",
       {"SCAN", "D", "/NOPAUSE", "/A", "/NOMEM", "/REPORT", "R"},
       {},
       {},
       false},
      {"  A\tB  ", {"A", "B"}, {}, {}, false},
      {"A > X > Y", {"A"}, {}, "Y", false},  // the later redirection wins
      {"A ;|&$(x)`y`'\"", {"A", ";|&$(x)`y`'\""}, {}, {}, false},
      {"", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto split = SplitCommandLine(c.line);
    ASSERT_TRUE(split);
    EXPECT_EQ(split->words, c.words);
    EXPECT_EQ(split->input, c.input);
    EXPECT_EQ(split->output, c.output);
    EXPECT_EQ(split->append, c.append);
  }
}

TEST(SplitCommandLine, ARedirectionWithoutTargetIsRefused) {
  // A target must be a word: in "A > < B" the second sign does not serve as the target of the
  // first, and the B behind it does not save the line.
  for (const char* line : {"A >", "A <  ", "A > < B", "A >>"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(SplitCommandLine(line));
  }
}

}  // namespace
}  // namespace ruk::host::runner

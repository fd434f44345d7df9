/*
 * Runs MatchesPattern over a table of patterns, names and expected answers, and HasWildcards over
 * three literals, so another matching rule is pinned by adding a row.
 */
#include <gtest/gtest.h>

#include "host/dosview/patterns.h"

namespace ruk::host::dosview {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(MatchesPattern, NameAndExtensionSeparatelyWithoutCase) {
  // Name and extension are matched apart: "*" has no extension and refuses "A.ZIP", while "*.*"
  // takes "README". A "?" can match nothing at the end of a part ("DATA?.ZIP"), and what follows a
  // "*" is ignored ("DA*X.ZIP").
  const PatternCase cases[] = {
      {"*.ZIP", "data.zip", true},
      {"*.ZIP", "DATA.ZIP", true},
      {"*.ZIP", "MY~JIV9U.ZIP", true},
      {"*.zip", "DATA.ZIP", true},
      {"*.ZIP", "DATA.ZI", false},
      {"*.ZIP", "ZIP", false},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "A.ZIP", false},
      {"D?TA.ZIP", "data.zip", true},
      {"DATA?.ZIP", "DATA.ZIP", true},
      {"?.ZIP", "AB.ZIP", false},
      {"DA*X.ZIP", "DATA.ZIP", true},
      {"RUK.PRO", "ruk.pro", true},
      {"RUK.PRO", "RUK.PR", false},
      {"*.ZIP", ".", false},
      {"A*.*", "B.ZIP", false},
      {"*.Z?P", "old.zap", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(HasWildcards, StarOrQuestionMark) {
  EXPECT_TRUE(HasWildcards("*.ZIP"));
  EXPECT_TRUE(HasWildcards("A?"));
  EXPECT_FALSE(HasWildcards("RUK.PRO"));
}

}  // namespace
}  // namespace ruk::host::dosview

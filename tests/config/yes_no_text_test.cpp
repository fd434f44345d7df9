#include "config/yes_no_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ruk::config {
namespace {

using screen::Answer;

struct TextCase {
  std::string text;
  bool yes;
  bool exactly_no;
};

// Only "Yes" is yes and only "No" is exactly no; every other text counts as no and is kept
// as it was, so the file writes it back and the summary shows it unchanged.
TEST(YesNoText, OnlyYesIsYesAndTheTextIsKept) {
  const TextCase cases[] = {
      {"Yes", true, false},  {"No", false, true},  {"", false, false},     {"yes", false, false},
      {"YES", false, false}, {"no", false, false}, {" Yes", false, false}, {"Yes ", false, false},
      {"Y", false, false},   {"Ja", false, false}, {"No\r", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const YesNoText setting(c.text);
    EXPECT_EQ(setting.IsYes(), c.yes);
    EXPECT_EQ(setting.IsExactlyNo(), c.exactly_no);
    EXPECT_EQ(setting.Text(), c.text);
    EXPECT_EQ(setting.Shown(), c.yes ? "Yes" : "No");
    EXPECT_EQ(setting.ShownInverted(), c.yes ? "No" : "Yes");
  }
}

TEST(YesNoText, AnswersAreStoredAsTheirTextsPlainOrInverted) {
  EXPECT_EQ(YesNoText::Of(Answer::kYes).Text(), "Yes");
  EXPECT_EQ(YesNoText::Of(Answer::kNo).Text(), "No");
  // An inverted setting says the feature is off: allowing it stores "No".
  EXPECT_EQ(YesNoText::InvertedOf(Answer::kYes).Text(), "No");
  EXPECT_EQ(YesNoText::InvertedOf(Answer::kNo).Text(), "Yes");
  EXPECT_EQ(YesNoText::InvertedOf(Answer::kYes).ShownInverted(), "Yes");
  EXPECT_EQ(YesNoText().Text(), "");
}

}  // namespace
}  // namespace ruk::config

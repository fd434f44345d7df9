/*
 * Checks the reading and writing of settings as text, with no files involved. FieldReader is
 * tested first, by drawing fields from a string until it has no more. ReadSettings is then tested
 * for taking exactly seven of them or changing nothing, and SettingsLine for the form it writes.
 * The last test joins the two: what SettingsLine writes, ReadSettings must read back the same.
 */
#include "config/settings_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "errors/errors.h"

namespace ruk::config {
namespace {

// Every field a reader gives for `bytes`, up to the first missing one.
std::vector<std::string> Fields(std::string_view bytes) {
  // An empty field still counts as a field; only a missing one ends the loop.
  FieldReader reader(bytes);
  std::vector<std::string> fields;
  while (auto field = reader.Next()) fields.push_back(*field);
  return fields;
}

struct FieldCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> fields;
};

TEST(FieldReader, FollowsTheFieldReadingRules) {
  // A quote opens a quoted field only as its first character or after leading blanks or tabs. In
  // "ab"c",d the first field ends at the second quote, c starts a bare field that keeps its quote,
  // and the result is ab, c" and d. The Ctrl-Z literal is split before cd because C++ would
  // otherwise read those letters as part of the hex escape.
  const FieldCase cases[] = {
      {"empty file", "", {}},
      {"only blanks", "   ", {}},
      {"quoted fields", "\"a\",\"b\"\r\n", {"a", "b"}},
      {"two adjacent quotes are empty", "\"\",\"x\"", {"", "x"}},
      {"comma inside quotes", "\"a,b\",c", {"a,b", "c"}},
      {"blanks and line ends inside quotes", "\" a \r\n b \"", {" a \r\n b "}},
      {"blanks after the closing quote", "\"a\"   ,\"b\"", {"a", "b"}},
      {"CR alone ends a quoted field", "\"a\"\r\"b\"", {"a", "b"}},
      {"LF after a quote starts the next field", "\"a\"\n\"b\"", {"a", "b"}},
      {"other text after a quote starts the next field", "\"ab\"c\",d", {"ab", "c\"", "d"}},
      {"unterminated quote keeps what was read", "\"abc", {"abc"}},
      {"unquoted blanks around", "Yes , No", {"Yes", "No"}},
      {"unquoted keeps inner blanks", "a b ,c", {"a b", "c"}},
      {"unquoted drops leading tabs", "\t\tx,y", {"x", "y"}},
      {"unquoted keeps trailing tabs", "x\t,y", {"x\t", "y"}},
      {"unquoted ends at CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"unquoted drops an LF inside", "a\nb,c", {"ab", "c"}},
      {"unquoted drops a CR after an LF", "a\n\rb,c", {"ab", "c"}},
      {"unquoted empty field", ",x", {"", "x"}},
      {"unquoted value after tab and quote", "\t\"q r\"s,t", {"q r", "t"}},
      {"unquoted value from a quote to the end", "\t\"qr,t", {"qr", "t"}},
      {"one field per line", "\"No\"\r\n\"\"\r\nNo\r\n", {"No", "", "No"}},
      {"Ctrl-Z ends the file", "a,b\x1A,c,d", {"a", "b"}},
      {"Ctrl-Z inside quotes ends the field",
       "\"ab\x1A"
       "cd\",e",
       {"ab"}},
      {"Ctrl-Z before a field", "a,\x1A", {"a"}},
      {"a trailing comma has no field after it", "a,", {"a"}},
      {"a trailing CR LF has no field after it", "a\r\n", {"a"}},
      {"a field of no length lies before a second CR", "a\r\n\r\n", {"a", ""}},
      {"no length limit", std::string(70000, 'x'), {std::string(70000, 'x')}},
  };
  for (const auto& c : cases) EXPECT_EQ(Fields(c.bytes), c.fields) << c.what;
}

struct SettingsCase {
  const char* what;
  std::string bytes;
  // What ReadSettings returns: 0 when all seven fields were there.
  int error;
  std::array<std::string, 7> texts;  // what the settings hold afterwards, in file order
};

TEST(ReadSettings, ReadsSevenFieldsOrFailsWith62) {
  // Seven different texts, so that even one field stored before a failure would show.
  const std::array<std::string, 7> untouched = {"u1", "u2", "u3", "u4", "u5", "u6", "u7"};
  const SettingsCase cases[] = {
      {"the saved form",
       "\"No\",\"\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n",
       0,
       {"No", "", "No", "", "", "", "Yes"}},
      {"one field per line, unquoted",
       "Yes\r\nA.TXT\r\nYes\r\nNo\r\nYes\r\nno\r\nYes\r\n",
       0,
       {"Yes", "A.TXT", "Yes", "No", "Yes", "no", "Yes"}},
      {"more than seven fields", "1,2,3,4,5,6,7,8,9", 0, {"1", "2", "3", "4", "5", "6", "7"}},
      {"six fields", "1,2,3,4,5,6\r\n", errors::kInputPastEnd, untouched},
      {"an empty file", "", errors::kInputPastEnd, untouched},
      {"Ctrl-Z before the seventh",
       "1,2,3,4,5,6,\x1A"
       "7",
       errors::kInputPastEnd, untouched},
      {"an inner quote shifts the later fields",
       "\"Yes\",\"MY\"FILE\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n",
       0,
       {"Yes", "MY", "FILE\"", "No", "", "", ""}},
  };
  // In the inner quote case MY ends at the quote, FILE" becomes the third field, and No moves to
  // the fourth. The closing Yes is then an eighth field and is dropped, with no error.
  for (const auto& c : cases) {
    Settings settings = SettingsFromTexts(untouched);
    EXPECT_EQ(ReadSettings(c.bytes, settings), c.error) << c.what;
    EXPECT_EQ(settings, SettingsFromTexts(c.texts)) << c.what;
  }
}

TEST(SettingsLine, IsSevenQuotedTextsAndCrLf) {
  const Settings settings = SettingsFromTexts({"No", "", "No", "", "", "", "Yes"});
  const std::string line = SettingsLine(settings);
  EXPECT_EQ(line, "\"No\",\"\",\"No\",\"\",\"\",\"\",\"Yes\"\r\n");
  EXPECT_EQ(line.size(), 29u);
}

TEST(SettingsLine, ReadsBackToTheSameTexts) {
  // Commas, outer blanks and even CR LF survive because each text is written in quotes. None of
  // the texts holds a double quote, which would end its field early.
  const std::array<std::string, 7> cases[] = {
      {"", "", "", "", "", "", ""},
      {"Yes", "C:\\NOTES\\COMMENT.TXT", "Yes", "No", "Yes", "No", "No"},
      {"yes", " A, B ", "YES", "\r\n", "x y", "  ", "Yes"},
  };
  for (const auto& texts : cases) {
    const Settings written = SettingsFromTexts(texts);
    Settings read;
    ASSERT_EQ(ReadSettings(SettingsLine(written), read), 0);
    EXPECT_EQ(read, written);
  }
}

}  // namespace
}  // namespace ruk::config

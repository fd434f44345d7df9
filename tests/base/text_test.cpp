// UTF-8 decoding and names escaped for display.
#include <gtest/gtest.h>

#include <string>

#include "base/display_text.h"
#include "base/utf8_decode.h"

namespace ruk::base {
namespace {

// A whole sequence and a permitted character are judged apart. E0 82 80 has the shape of three
// bytes, so its length is 3, but its bits give 0x80, which fits in two bytes, so it is not valid.
TEST(DecodeUtf8, TakesWholeSequencesAndJudgesThem) {
  struct Case {
    std::string bytes;
    // 0 when the bytes do not start with a whole sequence, which includes empty input.
    std::size_t length;
    char32_t code;
    bool valid;
  } const cases[] = {
      {"A", 1, U'A', true},
      {"\x7f", 1, 0x7F, true},
      {"\xc3\xa9!", 2, 0xE9, true},
      {"\xc2\x9b", 2, 0x9B, true},  // a C1 control is still a character
      {"\xe6\xbc\xa2", 3, 0x6F22, true},
      {"\xf0\x9f\x98\x80", 4, 0x1F600, true},
      {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF, true},
      {"\xe0\x82\x80", 3, 0x80, false},       // overlong
      {"\xf0\x80\x8c\x80", 4, 0x300, false},  // overlong
      {"\xed\xa0\x80", 3, 0xD800, false},     // a surrogate
      {"\xf4\x90\x80\x80", 4, 0x110000, false},
      {"\xc3", 0, 0, false},       // cut short
      {"\xe6\xbc!", 0, 0, false},  // broken
      {"\x80", 0, 0, false},       // no lead byte
      {"\xc0\x80", 0, 0, false},
      {"\xf5\x80\x80\x80", 0, 0, false},
      {"", 0, 0, false},
  };
  for (const Case& c : cases) {
    const Utf8Character got = DecodeUtf8(c.bytes);
    EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.bytes);
    // Without a whole sequence there is no code to compare.
    if (c.length != 0) {
      EXPECT_EQ(got.code, c.code) << ::testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(got.valid, c.valid) << ::testing::PrintToString(c.bytes);
  }
}

// C0 and C1 could begin only overlong forms and F5 only codes above 0x10FFFF, so they count as no
// lead byte, just like the continuation bytes 80 to BF.
TEST(Utf8Length, FollowsTheLeadByte) {
  struct Case {
    unsigned char lead;
    std::size_t length;
  } const cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC1, 0}, {0xC2, 2},
                     {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 0}};
  for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.lead), c.length) << int{c.lead};
}

// Escaping works byte by byte, as \x and two upper-case digits: the two bytes of U+009B become
// \xC2\x9B, although the decoder accepts that character.
TEST(EscapedForDisplay, ControlsAndBrokenBytesBecomeHexUnderEachRule) {
  struct Case {
    std::string text;
    // Doubling keeps a backslash in the name apart from one that begins an escape; kept
    // backslashes read naturally as DOS paths but lose that distinction.
    Backslashes backslashes;
    // Under kAscii even a well-formed accented letter is written as its bytes in hex.
    Characters characters;
    std::string shown;
  } const cases[] = {
      {"plain.com", Backslashes::kDoubled, Characters::kUtf8, "plain.com"},
      {"tab\there\x7f", Backslashes::kDoubled, Characters::kUtf8, "tab\\x09here\\x7F"},
      {"c1\xc2\x9b[2J", Backslashes::kDoubled, Characters::kUtf8, "c1\\xC2\\x9B[2J"},
      {"bad\xff\xc3", Backslashes::kDoubled, Characters::kUtf8, "bad\\xFF\\xC3"},
      {"\xe0\x82\x80", Backslashes::kDoubled, Characters::kUtf8, "\\xE0\\x82\\x80"},  // overlong
      {"caf\xc3\xa9", Backslashes::kDoubled, Characters::kUtf8, "caf\xc3\xa9"},
      {"back\\slash", Backslashes::kDoubled, Characters::kUtf8, "back\\\\slash"},
      {"C:\\ZIPS\n\\A", Backslashes::kKept, Characters::kUtf8, "C:\\ZIPS\\x0A\\A"},
      {"caf\xc3\xa9\x1b]2;\x07", Backslashes::kKept, Characters::kAscii,
       "caf\\xC3\\xA9\\x1B]2;\\x07"},
      {"a\\b ~", Backslashes::kKept, Characters::kAscii, "a\\b ~"},
      {"", Backslashes::kDoubled, Characters::kUtf8, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapedForDisplay(c.text, c.backslashes, c.characters), c.shown)
        << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace ruk::base

/*
 * Feeds terminal bytes to a decoder and checks the keys that come out, each being one character or
 * 00h followed by a scan code. A table covers single keys, split reads and cut sequences, with a
 * fresh decoder for each row. Separate tests then follow what a decoder keeps between calls: held
 * bytes and an expected cursor report. The last test compares whole and split feeds of generated
 * input, so it needs no expected keys of its own.
 */
#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include "host/terminal/key_table.h"

#include <string>
#include <vector>

namespace ruk::host::terminal {
namespace {

std::string Scan(int code) {
  // The braces build a two-character string, so the leading 00h is kept: Scan(0x48) is 00h then
  // 48h, the Up key below.
  return std::string{'\0', static_cast<char>(code)};
}
std::string Char(int byte) {
  return std::string(1, static_cast<char>(byte));
}
// Two zero bytes, which is not the same as an empty key or a lone 00h.
const std::string kUnknown = Scan(0);

struct Case {
  const char* name;
  std::vector<std::string> reads;  // the bytes, as the terminal's reads delivered them
  // When false, the row also checks that its keys come out without waiting or, as in "escape held
  // until quiet", that nothing does.
  bool quiet_after = false;        // no byte followed in time
  std::vector<std::string> keys;
};

std::vector<std::string> Decode(const Case& c) {
  KeyDecoder decoder;
  std::deque<std::string> keys;
  for (const auto& read : c.reads) decoder.Feed(read, keys);
  if (c.quiet_after) decoder.EndOfBurst(keys);
  return {keys.begin(), keys.end()};
}

// A literal such as "\x1b" "A" is written in two parts because a hex escape takes in every hex
// digit after it. The rows copy kUnknown, so it must stay defined above them: initialisation
// follows the order in the file. A prefix that may still grow gives its key only at the quiet:
// \x1bO could become F1 as \x1bOP, so it is Alt+O only with quiet_after set.
const std::vector<Case> kCases = {
    // Character keys.
    {"letter", {"a"}, false, {"a"}},
    {"enter", {"\r"}, false, {"\r"}},
    {"line feed is enter", {"\n"}, false, {"\r"}},
    {"backspace", {"\b"}, false, {"\b"}},
    {"delete byte is backspace", {"\x7f"}, false, {"\b"}},
    {"tab", {"\t"}, false, {"\t"}},
    {"ctrl c", {"\x03"}, false, {"\x03"}},
    {"ctrl z", {"\x1a"}, false, {"\x1a"}},
    {"ctrl at", {std::string(1, '\0')}, false, {Scan(0x03)}},
    // Function keys in every form.
    {"f1 ss3", {"\x1bOP"}, false, {Scan(0x3B)}},
    {"f4 ss3", {"\x1bOS"}, false, {Scan(0x3E)}},
    {"f1 vt", {"\x1b[11~"}, false, {Scan(0x3B)}},
    {"f5", {"\x1b[15~"}, false, {Scan(0x3F)}},
    {"f6", {"\x1b[17~"}, false, {Scan(0x40)}},
    {"f10", {"\x1b[21~"}, false, {Scan(0x44)}},
    {"f11", {"\x1b[23~"}, false, {Scan(0x85)}},
    {"f12", {"\x1b[24~"}, false, {Scan(0x86)}},
    {"f1 linux console", {"\x1b[[A"}, false, {Scan(0x3B)}},
    {"f5 linux console", {"\x1b[[E"}, false, {Scan(0x3F)}},
    // Cursor and editing keys.
    {"up csi", {"\x1b[A"}, false, {Scan(0x48)}},
    {"up ss3", {"\x1bOA"}, false, {Scan(0x48)}},
    {"down", {"\x1b[B"}, false, {Scan(0x50)}},
    {"right", {"\x1b[C"}, false, {Scan(0x4D)}},
    {"left ss3", {"\x1bOD"}, false, {Scan(0x4B)}},
    {"home csi", {"\x1b[H"}, false, {Scan(0x47)}},
    {"home vt", {"\x1b[1~"}, false, {Scan(0x47)}},
    {"home ss3", {"\x1bOH"}, false, {Scan(0x47)}},
    {"end csi", {"\x1b[F"}, false, {Scan(0x4F)}},
    {"end vt", {"\x1b[4~"}, false, {Scan(0x4F)}},
    {"page up", {"\x1b[5~"}, false, {Scan(0x49)}},
    {"page down", {"\x1b[6~"}, false, {Scan(0x51)}},
    {"insert", {"\x1b[2~"}, false, {Scan(0x52)}},
    {"delete", {"\x1b[3~"}, false, {Scan(0x53)}},
    {"ctrl left", {"\x1b[1;5D"}, false, {Scan(0x73)}},
    {"ctrl right", {"\x1b[1;5C"}, false, {Scan(0x74)}},
    {"ctrl end", {"\x1b[1;5F"}, false, {Scan(0x75)}},
    {"ctrl home", {"\x1b[1;5H"}, false, {Scan(0x77)}},
    {"ctrl left rxvt", {"\x1bOd"}, false, {Scan(0x73)}},
    {"ctrl end rxvt", {"\x1b[8^"}, false, {Scan(0x75)}},
    {"shift up is up", {"\x1b[1;2A"}, false, {Scan(0x48)}},
    // Alt with letters and digits.
    {"alt x", {"\x1bx"}, false, {Scan(0x2D)}},
    {"alt shift a",
     {"\x1b"
      "A"},
     false,
     {Scan(0x1E)}},
    {"alt q", {"\x1bq"}, false, {Scan(0x10)}},
    {"alt m", {"\x1bm"}, false, {Scan(0x32)}},
    {"alt 1",
     {"\x1b"
      "1"},
     false,
     {Scan(0x78)}},
    {"alt 0",
     {"\x1b"
      "0"},
     false,
     {Scan(0x81)}},
    {"alt comma unknown", {"\x1b,"}, false, {kUnknown}},
    // Anything else is one unknown key, never several.
    {"cursor report", {"\x1b[2;1R"}, false, {kUnknown}},
    {"cursor report then keys",
     {"\x1b[12;34R"
      "5"},
     false,
     {kUnknown, "5"}},
    {"alt up", {"\x1b[1;3A"}, false, {kUnknown}},
    {"device attributes", {"\x1b[?1;2c"}, false, {kUnknown}},
    {"paste start", {"\x1b[200~"}, false, {kUnknown}},
    {"long sequence", {"\x1b[" + std::string(100, '1') + "m"}, false, {kUnknown}},
    {"cut by another key", {"\x1b[12\r"}, false, {kUnknown, "\r"}},
    {"cut by escape", {"\x1b[12\x1b[A"}, false, {kUnknown, Scan(0x48)}},
    // Split between reads.
    {"split after escape", {"\x1b", "[", "A"}, false, {Scan(0x48)}},
    {"split in parameters", {"\x1b[1", ";5", "C"}, false, {Scan(0x74)}},
    {"split report", {"\x1b[1", "2;3", "4R", "x"}, false, {kUnknown, "x"}},
    {"split utf8", {"\xc3", "\xa9"}, false, {Char(0x82)}},
    // Typed non-ASCII characters.
    {"e acute", {"\xc3\xa9"}, false, {Char(0x82)}},
    {"full block", {"\xe2\x96\x88"}, false, {Char(0xDB)}},
    {"euro has no byte", {"\xe2\x82\xac"}, false, {"?"}},
    // Glyphs of the code page's control bytes must not type control keys.
    {"heart is no ctrl c", {"\xe2\x99\xa5"}, false, {"?"}},
    {"note is no enter", {"\xe2\x99\xaa"}, false, {"?"}},
    {"left arrow is no escape", {"\xe2\x86\x90"}, false, {"?"}},
    {"house is no delete", {"\xe2\x8c\x82"}, false, {"?"}},
    {"emoji has no byte", {"\xf0\x9f\x98\x80"}, false, {"?"}},
    {"stray byte", {"\xff"}, false, {"?"}},
    {"overlong", {"\xe0\x80\x80"}, false, {"?"}},
    {"cut character",
     {"\xc3"
      "a"},
     false,
     {"?", "a"}},
    // Lone Escape, told by the quiet after it.
    {"lone escape", {"\x1b"}, true, {"\x1b"}},
    {"escape held until quiet", {"\x1b"}, false, {}},
    {"two escapes", {"\x1b\x1b"}, true, {"\x1b", "\x1b"}},
    {"escape then enter", {"\x1b\r"}, false, {"\x1b", "\r"}},
    {"alt bracket", {"\x1b["}, true, {kUnknown}},
    {"alt o", {"\x1bO"}, true, {Scan(0x18)}},
    {"cut sequence", {"\x1b[1;"}, true, {kUnknown}},
    {"cut character at quiet", {"\xe2\x96"}, true, {"?"}},
};

TEST(KeyDecoder, DecodesTheTable) {
  for (const Case& c : kCases) EXPECT_EQ(Decode(c), c.keys) << c.name;
}

TEST(KeyDecoder, HoldsOnlyWhatMayStillGrow) {
  KeyDecoder decoder;
  std::deque<std::string> keys;
  // Either ~ or a further parameter could follow, so the bytes are held; the ~ below then
  // completes Home.
  decoder.Feed("\x1b[1", keys);
  EXPECT_TRUE(decoder.Holding());
  decoder.Feed("~", keys);
  EXPECT_FALSE(decoder.Holding());
  EXPECT_EQ(keys.size(), 1u);
}

TEST(KeyDecoder, CursorReportAnswersTheQueryOnce) {
  KeyDecoder decoder;
  std::deque<std::string> keys;
  decoder.ExpectCursorReport(true);
  // The report is cut inside its column number: the 1 here and the 0 in the next read must join to
  // 10. The x before it and the y after it stay keys.
  decoder.Feed("x\x1b[5;1", keys);
  decoder.Feed("0Ry\x1b[6;7R", keys);
  ASSERT_TRUE(decoder.Report().has_value());
  EXPECT_EQ(decoder.Report()->row, 5);
  EXPECT_EQ(decoder.Report()->column, 10);
  // The second report was not asked for: it is a key like any unknown sequence.
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()),
            (std::vector<std::string>{"x", "y", kUnknown}));
}

// After a long quiet nothing will complete the held bytes: Alt+[ followed by 3 and 5 are the
// three keys typed, not the start of a sequence that swallows every later key.
TEST(KeyDecoder, ALongQuietTakesAnUnfinishedSequenceAsItsKeys) {
  // EndOfBurst() differs: the table above has it turn \x1b[1; into one unknown key, while here
  // \x1b[35 gives three keys. The row with x holds nothing, so the quiet must add nothing.
  const struct {
    const char* held;
    std::vector<std::string> keys;
  } cases[] = {
      {"\x1b[35", {AltKey('['), "3", "5"}},
      {"\x1b[", {AltKey('[')}},
      {"\x1b[[", {AltKey('['), "["}},
      {"\x1bO1;", {AltKey('O'), "1", ";"}},
      {"\x1b", {"\x1b"}},
      {"\xe2\x96", {"?"}},
      {"x", {"x"}},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::deque<std::string> keys;
    decoder.Feed(c.held, keys);
    decoder.EndOfLongQuiet(keys);
    EXPECT_FALSE(decoder.Holding()) << c.held;
    // One more key shows that nothing lingers: had \x1b[35 been kept, this 1 would extend it to
    // \x1b[351 and not come out as a key.
    decoder.Feed("1", keys);
    std::vector<std::string> expected = c.keys;
    expected.push_back("1");
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), expected) << c.held;
  }
}

TEST(KeyDecoder, ClearForgetsHeldBytes) {
  KeyDecoder decoder;
  std::deque<std::string> keys;
  decoder.Feed("\x1b[1", keys);
  decoder.Clear();
  // With the held bytes still there this would end the sequence \x1b[1A; without them it is the
  // letter A.
  decoder.Feed("A", keys);
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.end()), (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace ruk::host::terminal

namespace ruk::host::terminal {
namespace {

// However the terminal's reads cut the bytes, the keys are the same; and every key is one
// character or 00h with a scan code. Random input mixes sequences, UTF-8 and stray bytes.
TEST(KeyDecoder, KeysDoNotDependOnHowReadsAreSplit) {
  // Joined at random, the fragments form whole keys as well as broken ones: "\x1b", "[" and "A"
  // make Up, and "\xe2\x96" and "\x88" make the full block.
  const std::vector<std::string> pieces = {
      "\x1b",  "[",        "O",         "1",         ";",
      "5",     "~",        "A",         "R",         "\xc3",
      "\xa9",  "\xe2\x96", "\x88",      "\r",        "\n",
      "\x7f",  "x",        "[[",        "2;",        "?",
      "\x1bO", "\xff",     "\x1b[12;3", "\x1b[1;5C", std::string(1, '\0'),
      "9",     "^",        "\t",        "\x1b\x1b"};
  // A fixed seed gives the same input on every run, so a failure can be repeated.
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat quickly, so they are dropped; bound must not be 0.
    return (state >> 8) % bound;
  };
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const auto count = 1 + next(12);
    for (std::uint32_t i = 0; i < count; ++i)
      bytes += pieces[next(static_cast<std::uint32_t>(pieces.size()))];

    KeyDecoder whole_decoder;
    std::deque<std::string> whole;
    whole_decoder.Feed(bytes, whole);
    // Input may end inside a sequence, so the quiet settles what is held. It comes only after the
    // last byte, here and in the split run, because a quiet between \x1b and [A would change the
    // keys.
    whole_decoder.EndOfBurst(whole);

    KeyDecoder split_decoder;
    std::deque<std::string> split;
    // Chunks are 1 to 4 bytes and substr() clips the last: for 6 bytes, lengths 4 and 3 feed 4 and
    // 2, and the loop ends with at = 7.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length = 1 + next(4);
      split_decoder.Feed(std::string_view(bytes).substr(at, length), split);
      at += length;
    }
    split_decoder.EndOfBurst(split);

    ASSERT_EQ(whole, split) << ::testing::PrintToString(bytes);
    for (const std::string& key : whole) {
      ASSERT_TRUE(key.size() == 1 || (key.size() == 2 && key[0] == '\0'))
          << ::testing::PrintToString(bytes);
      // Line feed must have become Enter and 7Fh backspace, so neither byte may come out as a key
      // of its own.
      ASSERT_NE(key, "\n");
      ASSERT_NE(key, "\x7f");
    }
  }
}

}  // namespace
}  // namespace ruk::host::terminal

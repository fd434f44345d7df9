#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "host/dos_view.h"
#include "host/dosview/names.h"
#include "tests/dosview/colliding_names.h"

namespace ruk::host::dosview {
namespace {

struct NameCase {
  std::string host_name;
  std::string dos_name;
};

// Aliases worked out by hand: FNV-1a of the whole name mod 36^5 in five base-36 digits.
TEST(DosName, PlainNamesKeepTheirCaseOthersGetAliases) {
  const NameCase cases[] = {
      {"data.zip", "data.zip"},
      {"DATA.ZIP", "DATA.ZIP"},
      {"Urk-Dir", "Urk-Dir"},
      {"_A", "_A"},
      {"x", "x"},                               // FNV-1a 0xFD0C5087 -> unused
      {"My Archive 2024.zip", "MY~JIV9U.ZIP"},  // blank
      {".bashrc", "BA~VSMUW"},                  // dot-file: no extension
      {"README.markdown", "RE~6DWAU.MAR"},      // long extension
      {"nul.txt", "NU~U2UBA.TXT"},              // device name
      {"a;b$c`|&<>.zip", "AB~4KC7L.ZIP"},       // shell characters
      {"-rf", "_R~RK9U0"},                      // leading dash
      {"\xff\xfe.zip", "__~ZW1VL.ZIP"},         // invalid UTF-8: padded
      {"line\nbreak.zip", "LI~CJ383.ZIP"},      // newline
      {"MY~ABCDE.ZIP", "MY~FBBJR.ZIP"},         // looks like an alias
      {"archive.tar.gz", "AR~VIBY7.GZ"},        // last dot starts the extension
      {"My Zips", "MY~TCINT"},
      {"x.zipper", "X_~L5JSP.ZI"},  // an extension that only starts with zip
      {"x.z ip", "X_~255XC.ZI"},    // reads ZIP only without its blank
      {"x y.ZiP", "XY~WG9HP.ZIP"},  // zip in any letter case
  };
  for (const auto& c : cases) EXPECT_EQ(DosName(c.host_name), c.dos_name) << c.host_name;
}

TEST(DosName, NotPlain) {
  for (const char* name : {"ABCDEFGHI", "ABCDEFGH.ZIPX", "a.b.c", "ABC.", ".zip", "-a", "a b",
                           "a~b", "CON", "com1.zip", "Clock$", "lpt9"}) {
    EXPECT_FALSE(IsPlainName(name)) << name;
    EXPECT_NE(DosName(name), name) << name;
  }
  for (const char* name : {"ABCDEFGH.ZIP", "a", "A-.B_", "com0", "lpt10", "nulx"}) {
    EXPECT_TRUE(IsPlainName(name)) << name;
  }
}

// Whatever the host name holds, its DOS name is safe on a command line and in a path.
TEST(DosName, AliasesHoldOnlySafeCharacters) {
  for (const char* name : {"\"quoted\".zip", "semi;colon", "$HOME", "`cmd`", "a|b", "a&b", "<in>",
                           "new\nline", "\x80\x81\x82", "---", "~tilde", "...",
                           "a very long name indeed.with long extension", "tab\there"}) {
    const std::string alias = DosName(name);
    EXPECT_LE(alias.size(), 12u) << name;
    ASSERT_FALSE(alias.empty());
    EXPECT_NE(alias.front(), '-');
    EXPECT_NE(alias.front(), '.');
    EXPECT_NE(alias.front(), '~');
    for (char c : alias) {
      EXPECT_TRUE(IsUsable(c) || c == '~' || c == '.') << name << " -> " << alias;
    }
  }
}

// Names of one directory that share an alias: the smallest host name keeps it, each other
// one takes the nearest free alias with smaller digits, whatever order the names come in.
TEST(AssignDosNames, SharedAliasesBecomeDistinct) {
  struct Case {
    std::vector<std::string> sharing;  // host names with one own alias, smallest first
    std::vector<std::string> others;   // names of the same directory around them
  };
  const Case cases[] = {
      {{"d 128300", "d 174"}, {"data.zip", "My Zips"}},
      {{"d 149199.zip", "d 175202.zip"}, {"D1~L9OXL.ZIP", "D1~L9OXK.ZIP", "DATA.ZIP"}},
      {testing::NamesSharingAnAlias("co ", ".zip"), {"co.zip"}},
      {testing::NamesSharingAnAlias("dd ", "", 3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sharing.front());
    std::vector<std::string> sorted = c.sharing;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, c.sharing);
    const std::string shared = DosName(c.sharing.front());
    for (const auto& name : c.sharing) ASSERT_EQ(DosName(name), shared) << name;

    std::vector<std::string> all = c.others;
    all.insert(all.end(), c.sharing.begin(), c.sharing.end());
    const std::vector<std::string> names = AssignDosNames(all);
    std::vector<std::string> reversed_all(all.rbegin(), all.rend());
    std::vector<std::string> reversed = AssignDosNames(reversed_all);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, names);  // the names alone decide

    std::set<std::string> distinct;
    for (const auto& name : names) distinct.insert(base::AsciiUpper(name));
    EXPECT_EQ(distinct.size(), names.size());
    for (std::size_t i = 0; i < c.others.size(); ++i) {
      EXPECT_EQ(names[i], DosName(c.others[i])) << c.others[i];  // no one else moves
    }
    const auto moved = names.begin() + static_cast<std::ptrdiff_t>(c.others.size());
    EXPECT_EQ(*moved, shared);
    for (auto it = moved + 1; it != names.end(); ++it) {
      // The same head and tail, smaller digits: it comes before the kept one.
      EXPECT_EQ(it->substr(0, 3), shared.substr(0, 3));
      EXPECT_EQ(it->substr(8), shared.substr(8));
      EXPECT_LT(*it, *(it - 1));
    }
  }
}

TEST(AssignDosNames, TheIssuesPairsMoveByOne) {
  EXPECT_EQ(AssignDosNames({"d 174", "d 128300"}),
            (std::vector<std::string>{"D1~Q5S4A", "D1~Q5S4B"}));
  // A file named like the shared alias has an alias of its own and changes nothing.
  EXPECT_EQ(AssignDosNames({"d 175202.zip", "d 149199.zip", "D1~L9OXL.ZIP"}),
            (std::vector<std::string>{"D1~L9OXK.ZIP", "D1~L9OXL.ZIP", "D1~KS1ED.ZIP"}));
}

TEST(DeviceOf, AnyCaseColonOrExtension) {
  const std::pair<const char*, Device> cases[] = {
      {"NUL", Device::kNul},
      {"nul", Device::kNul},
      {"Nul.zip", Device::kNul},
      {"NUL:", Device::kNul},
      {"con", Device::kCon},
      {"CON.TXT", Device::kCon},
      {"PRN", Device::kUnavailable},
      {"aux:", Device::kUnavailable},
      {"com1", Device::kUnavailable},
      {"LPT9.doc", Device::kUnavailable},
      {"CLOCK$", Device::kUnavailable},
      {"com0", Device::kNone},
      {"LPT10", Device::kNone},
      {"NULL", Device::kNone},
      {"", Device::kNone},
      {"data.zip", Device::kNone},
  };
  for (const auto& [word, device] : cases) EXPECT_EQ(DeviceOf(word), device) << word;
}

TEST(Fnv1a32, KnownValues) {
  EXPECT_EQ(Fnv1a32(""), 2166136261u);
  EXPECT_EQ(Fnv1a32("a"), 0xE40C292Cu);
  EXPECT_EQ(Fnv1a32("x"), 0xFD0C5087u);
}

}  // namespace
}  // namespace ruk::host::dosview

#include <gtest/gtest.h>

#include <string>

#include "host/dos_view.h"
#include "host/dosview/names.h"

namespace ruk::host::dos {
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
}  // namespace ruk::host::dos

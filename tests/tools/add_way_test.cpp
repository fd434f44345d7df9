// A single small file appended to the archive's bytes comes out as libzip writes it when it
// rewrites the whole archive: every entry alike, the new one included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/tool_run.h"
#include "tools/ziparchive/archive_update.h"

namespace ruk::tools_test {
namespace {

using ziparchive::AddFiles;
using ziparchive::AddWay;

const std::string kCheck = std::string("python3 ") + RUK_ZIP_CHECK;

struct Case {
  const char* label;
  const char* make;   // run in a directory holding tree/; writes A.ZIP
  const char* added;  // the file added, in that directory
};

const Case kCases[] = {
    {"stored_marker", "zip -q -0 -r A.ZIP tree", "RUK.PRO"},
    {"deflated_marker", "zip -q -9 -r A.ZIP tree", "RUK.PRO"},
    {"comment_marker", "zip -q -r A.ZIP tree && echo 'kept comment' | zip -q -z A.ZIP", "RUK.PRO"},
    {"descriptor_text", "@descriptor", "NOTE.TXT"},
};

class AddWays : public ::testing::TestWithParam<Case> {};

TEST_P(AddWays, AppendedCopyEqualsRewrittenOne) {
  TempDir dir;
  std::filesystem::create_directories(dir / "tree/sub");
  WriteFile(dir / "tree/a.txt", "some text\n");
  WriteFile(dir / "tree/sub/b.txt", std::string(3000, 'b'));
  WriteFile(dir / "RUK.PRO", "");
  WriteFile(dir / "NOTE.TXT", "a note of some length, a note of some length\n");
  ASSERT_EQ(Shell("touch -d '2023-07-08 09:10:11' RUK.PRO NOTE.TXT", dir.path()).status, 0);
  const std::string make = GetParam().make;
  ASSERT_EQ(Shell((make[0] == '@' ? kCheck + " make " + make.substr(1) + " A.ZIP" : make) +
                      " && cp A.ZIP QUICK.ZIP && cp A.ZIP FULL.ZIP",
                  dir.path())
                .status,
            0);
  const std::string added = dir / GetParam().added;
  AddWay used = AddWay::kRewrite;
  ASSERT_EQ(AddFiles(dir / "QUICK.ZIP", {added}, AddWay::kQuickest, &used), "");
  EXPECT_EQ(used, AddWay::kQuickest);
  ASSERT_EQ(AddFiles(dir / "FULL.ZIP", {added}, AddWay::kRewrite, &used), "");
  EXPECT_EQ(used, AddWay::kRewrite);

  // Name, method, CRC, sizes, time, attributes, extra fields and the stored bytes, both ways.
  const RunResult forth = Shell(kCheck + " same FULL.ZIP QUICK.ZIP", dir.path());
  EXPECT_EQ(forth.status, 0) << forth.output;
  const RunResult back = Shell(kCheck + " same QUICK.ZIP FULL.ZIP", dir.path());
  EXPECT_EQ(back.status, 0) << back.output;
  // Even the order of the entries and every byte of the directory and the end record.
  EXPECT_EQ(ReadFile(dir / "QUICK.ZIP"), ReadFile(dir / "FULL.ZIP"));
}

// A file already in the archive, or more than one, is left to libzip.
TEST(AddWay, ReplacementAndSeveralFilesAreRewritten) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha\n");
  WriteFile(dir / "b.txt", "beta\n");
  ASSERT_EQ(Shell("zip -q A.ZIP a.txt", dir.path()).status, 0);
  AddWay used = AddWay::kQuickest;
  ASSERT_EQ(AddFiles(dir / "A.ZIP", {dir / "a.txt"}, AddWay::kQuickest, &used), "");
  EXPECT_EQ(used, AddWay::kRewrite);
  used = AddWay::kQuickest;
  ASSERT_EQ(AddFiles(dir / "A.ZIP", {dir / "a.txt", dir / "b.txt"}, AddWay::kQuickest, &used), "");
  EXPECT_EQ(used, AddWay::kRewrite);
  EXPECT_EQ(Shell("unzip -Z1 A.ZIP", dir.path()).output, "a.txt\nb.txt\n");
}

INSTANTIATE_TEST_SUITE_P(Archives, AddWays, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace ruk::tools_test

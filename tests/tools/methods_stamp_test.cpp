// The archiver's stamp and comment over archives of every compression method: every entry
// stays as it was stored, and the archive still reads in other tools and in the unarchiver.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkzip = RUK_PKZIP;
const std::string kPkunzip = RUK_PKUNZIP;
const std::string kMethods = std::string(RUK_ZIPCORPUS) + "/methods";

struct MethodArchive {
  const char* name;
  bool seven_zip_tests;  // 7zz decodes every entry (no reduce, no password)
  bool extracted;        // PKUNZIP extracts every entry (none encrypted)
};

const MethodArchive kArchives[] = {
    {"shrink.zip", true, true},    {"reduce.zip", false, true},       {"implode.zip", true, true},
    {"deflate64.zip", true, true}, {"lzma.zip", true, true},          {"xz.zip", true, true},
    {"ppmd.zip", true, true},      {"aes_archive.zip", false, false},
};

class StampedMethods : public ::testing::TestWithParam<MethodArchive> {};

TEST_P(StampedMethods, StampAndCommentKeepEveryEntryByteForByte) {
  if (!std::filesystem::exists(kMethods)) GTEST_SKIP() << "no corpus at " << kMethods;
  const MethodArchive& archive = GetParam();
  const TempDir dir;
  WriteFile(dir / "RUK.PRO", "");
  std::filesystem::copy_file(kMethods + "/" + archive.name, dir / "A.ZIP");
  std::filesystem::permissions(dir / "A.ZIP", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  std::filesystem::copy_file(dir / "A.ZIP", dir / "OLD.ZIP");
  const RunResult stamp = RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir.path());
  EXPECT_EQ(stamp.status, 0) << stamp.output;
  const RunResult comment = RunTool({kPkzip, "-z", "./A.ZIP"}, dir.path(), "stamped\n");
  EXPECT_EQ(comment.status, 0) << comment.output;

  const RunResult kept = RunTool(ZipCheck({"same", "OLD.ZIP", "A.ZIP"}), dir.path());
  EXPECT_EQ(kept.status, 0) << kept.output;
  // The directory as unzip reads it: the same entries, methods and sizes, and the marker.
  const RunResult before =
      Shell("unzip -Z -l OLD.ZIP | sed -n '3,$p' | grep -Ev ' files?, '", dir.path());
  const RunResult after = Shell(
      "unzip -Z -l A.ZIP | sed -n '3,$p' | grep -Ev ' files?, ' | grep -v ' RUK.PRO$'", dir.path());
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(after.output, before.output);
  EXPECT_EQ(Shell("unzip -Z1 A.ZIP | grep -c '^RUK.PRO$'", dir.path()).output, "1\n");
  if (archive.seven_zip_tests && Shell("command -v 7zz", dir.path()).status == 0) {
    const RunResult tested = Shell("7zz t A.ZIP", dir.path());
    EXPECT_EQ(tested.status, 0) << tested.output;
  }
  if (archive.extracted) {
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, StampedMethods, ::testing::ValuesIn(kArchives),
                         [](const ::testing::TestParamInfo<MethodArchive>& param) {
                           std::string name = param.param.name;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
}  // namespace ruk::tools_test

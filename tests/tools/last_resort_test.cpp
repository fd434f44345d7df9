// The archive tools ended by an exception inside their own code (reached through the fault
// seam): one line in their own words, their failure status, nothing half written left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/escaped_exception.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkunzip = RUK_PKUNZIP;
const std::string kPkzip = RUK_PKZIP;

// `argv` run with the fault seam set to `point`.
RunResult RunFaulted(const std::string& point, const std::vector<std::string>& argv,
                     const std::string& directory) {
  std::vector<std::string> line = {"/usr/bin/env",
                                   std::string(base::kToolFaultVariable) + "=" + point};
  line.insert(line.end(), argv.begin(), argv.end());
  return RunTool(line, directory);
}

TEST(LastResort, UnarchiverSaysSoInOneLineAndLeavesNoHalfWrittenFile) {
  TempDir dir;
  // A file larger than one write, so that the run ends in the middle of it.
  WriteFile(dir / "big.bin", std::string(3 << 20, 'b'));
  ASSERT_EQ(Shell("zip -q -0 A.ZIP big.bin && rm big.bin", dir.path()).status, 0);
  const RunResult run = RunFaulted("PKUNZIP", {kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "PKUNZIP: ./A.ZIP: internal error: an unexpected fault in the program, not every "
            "entry was extracted\n");
  EXPECT_TRUE(TreeOf(dir / "work").empty());
  // Without the seam, the same run extracts it.
  EXPECT_EQ(RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path()).status, 0);
  EXPECT_EQ(TreeOf(dir / "work"), std::vector<std::string>{"big.bin"});
}

TEST(LastResort, ArchiverSaysSoInOneLineAndLeavesTheArchiveAsItWas) {
  TempDir dir;
  WriteFile(dir / "a.txt", std::string(100000, 'a'));
  WriteFile(dir / "RUK.PRO", "");
  ASSERT_EQ(Shell("zip -q A.ZIP a.txt && rm a.txt", dir.path()).status, 0);
  const std::string before = ReadFile(dir / "A.ZIP");
  const RunResult run = RunFaulted("PKZIP", {kPkzip, "-!a", "./A.ZIP", "RUK.PRO"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            "PKZIP: ./A.ZIP not changed: internal error: an unexpected fault in the program\n");
  EXPECT_EQ(ReadFile(dir / "A.ZIP"), before);
  EXPECT_EQ(TreeOf(dir.path()), (std::vector<std::string>{"A.ZIP", "RUK.PRO"}));
}

}  // namespace
}  // namespace ruk::tools_test

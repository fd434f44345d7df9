// The scanner's command lines as the tree scanner builds them, run by RUK's own runner
// from a DOS current directory, with the tools directory SCAN was built into.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "host/dos_view.h"
#include "host/runner/pty_command_runner.h"
#include "tests/scan/scan_support.h"
#include "tests/support/fake_host.h"

namespace ruk::testing::scan {
namespace {

namespace fs = std::filesystem;

// The fixture changes state of the whole test process: the current directory, the drive root and
// two environment variables. The destructor puts the directory back, sets the root to "/" and
// unsets the variables, so a new setting made here needs its undoing there.
class ScanLine : public ::testing::Test {
 protected:
  ScanLine() : runner_(fs::path(SCAN_TOOL).parent_path().string()) {
    old_cwd_ = fs::current_path().string();
    fs::create_directories(Sub());
    WriteFile(Sub() + "/eicar.txt", kEicar);
    WriteFile(Sub() + "/ok.com", "clean");
    fs::current_path(Zips());
    // With the drive rooted at root_, C:\ZIPS\URK-DIR\SUB on a command line means the directory
    // that Sub() returns.
    host::dosview::SetDriveRoot(root_.Path());
    setenv("RUK_SCAN_DATABASE", TestDatabase().c_str(), 1);
    setenv("RUK_CLAMD_SOCKET", "", 1);
  }
  ~ScanLine() override {
    host::dosview::SetDriveRoot("/");
    unsetenv("RUK_SCAN_DATABASE");
    unsetenv("RUK_CLAMD_SOCKET");
    // The overload with an error code does not throw when the change fails; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    fs::current_path(old_cwd_, ignored);
  }
  std::string Zips() const { return root_ / "ZIPS"; }
  std::string Sub() const { return root_ / "ZIPS/URK-DIR/SUB"; }
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += host_.Row(row) + "\n";
    return text;
  }

  TempDir root_;
  FakeHost host_;
  host::runner::PtyCommandRunner runner_;
  std::string old_cwd_;
};

TEST_F(ScanLine, AllThreeOptionsWithTheirDoubledBlanks) {
  const host::RunResult result =
      runner_.Run("SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE /A  /NOMEM  /REPORT C:\\ZIPS\\VIRUS.RPT",
                  {}, host_.console, host_.console.Keys());
  ASSERT_EQ(result.error, 0);
  EXPECT_EQ(result.exit_status, 1) << Screen();
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Infected: eicar.txt -- "), std::string::npos) << screen;  // /A
  EXPECT_EQ(screen.find("Memory check"), std::string::npos) << screen;             // /NOMEM
  const std::string report = ReadFile(Zips() + "/VIRUS.RPT");
  // The section names the host directory, although the command line gave the DOS one.
  EXPECT_NE(report.find(" " + Sub() + " ==="), std::string::npos) << report;
  EXPECT_NE(report.find("Infected: eicar.txt -- "), std::string::npos) << report;
}

TEST_F(ScanLine, NoOptions) {
  const host::RunResult result =
      runner_.Run("SCAN C:\\ZIPS\\URK-DIR\\SUB /NOPAUSE", {}, host_.console, host_.console.Keys());
  ASSERT_EQ(result.error, 0);
  EXPECT_EQ(result.exit_status, 0) << Screen();
  const std::string screen = Screen();
  EXPECT_NE(screen.find("Memory check: not done"), std::string::npos) << screen;
  // Without /A the infected eicar.txt is left out because of its extension, so ok.com is the one
  // file counted and the exit status stays 0.
  EXPECT_NE(screen.find("Files scanned: 1   Infected: 0"), std::string::npos) << screen;
  EXPECT_FALSE(fs::exists(Zips() + "/VIRUS.RPT"));
}

}  // namespace
}  // namespace ruk::testing::scan

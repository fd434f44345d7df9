// RUK ended from outside by each terminating signal and by a crash signal, on each screen
// and while key 4's shell runs a program: the terminal's modes come back exactly, the cursor
// is shown, no process started from RUK is left, no file but the marker is left behind (the
// closing summary, which deletes it, never ran). And a terminal made too small and back.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/eventually.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;

enum class Place { kMenu, kDialog, kListing, kShellChild, kStampPass, kScanPass };

struct WayOut {
  Place place;
  int signal_number;
};

std::string PlaceName(Place place) {
  switch (place) {
    case Place::kMenu:
      return "Menu";
    case Place::kDialog:
      return "Dialog";
    case Place::kListing:
      return "Listing";
    case Place::kShellChild:
      return "ShellChild";
    case Place::kStampPass:
      return "StampPass";
    case Place::kScanPass:
      return "ScanPass";
  }
  return "";
}

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// Processes whose current directory is `directory`, `except` apart.
std::vector<int> ProcessesIn(const fs::path& directory, int except) {
  std::vector<int> found;
  std::error_code error;
  const fs::path wanted = fs::canonical(directory, error);
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int pid = std::stoi(name);
    if (pid == except) continue;
    std::error_code ignored;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ignored);
    if (ignored || cwd != wanted) continue;
    // A zombie waiting for its parent runs nothing.
    const std::string stat = ReadText(entry.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
    found.push_back(pid);
  }
  return found;
}

int ParentOf(int pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  return std::atoi(stat.c_str() + close + 4);
}

class EndedBySignal : public ::testing::TestWithParam<WayOut> {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  }

  // RUK at `place`; for the shell, a program running in it that ignores hang-ups; for the
  // passes, a directory whose pass takes long enough to be caught in the middle.
  void Reach(Place place) {
    if (place == Place::kStampPass) {
      session.WriteSettings({"Yes", "NOTE.TXT", "No", "", "", "", "No"});
      session.WriteFile("NOTE.TXT", "note\n");
      for (int i = 0; i < 150; ++i) session.WriteEmptyZip("A" + std::to_string(i) + ".ZIP");
    } else if (place == Place::kScanPass) {
      session.WriteSettings({"No", "", "Yes", "No", "Yes", "Yes", "No"});
      // Zeros that take a while to extract and scan.
      ASSERT_EQ(RunProcess({"python3", "-c",
                            "import sys, zipfile\n"
                            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, "
                            "compresslevel=1) as z:\n"
                            "    with z.open('ZEROS.BIN', 'w') as f:\n"
                            "        for _ in range(400): f.write(bytes(1 << 20))\n",
                            (session.WorkDirectory() / "BIG.ZIP").string()}),
                0);
      session.WriteEmptyZip("ONE.ZIP");
    } else {
      session.WriteSettings({"No", "", "No", "", "", "", "No"});
      for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) session.WriteEmptyZip(name);
    }
    for (const auto& entry : fs::directory_iterator(session.WorkDirectory())) {
      names_before.insert(entry.path().filename().string());
    }
    session.StartRuk();
    const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
    ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
    script_pid = ParentOf(session.Pid());
    switch (place) {
      case Place::kMenu:
        return;
      case Place::kDialog: {
        session.Type("2");
        const Screen dialog =
            session.WaitFor([](const Screen& screen) { return Shows(screen, "Add ZIP comments"); });
        ASSERT_TRUE(Shows(dialog, "Add ZIP comments")) << dialog.Picture();
        return;
      }
      case Place::kListing: {
        session.Type("3");
        const Screen listing = session.WaitFor(
            [](const Screen& screen) { return Shows(screen, "Current Directory:"); });
        ASSERT_TRUE(Shows(listing, "Current Directory:")) << listing.Picture();
        return;
      }
      case Place::kShellChild: {
        session.Type("4");
        const Screen prompt = session.WaitFor(
            [](const Screen& screen) { return screen.Row(5) == "#" || screen.Row(5) == "$"; });
        ASSERT_TRUE(prompt.Row(5) == "#" || prompt.Row(5) == "$") << prompt.Picture();
        const fs::path pid_file = session.MakeDirectory("records") / "child.pid";
        session.Type("stty -echo raw; sh -c 'trap \"\" HUP; echo $$ >" + pid_file.string() +
                     "; while :; do sleep 1; done'");
        session.PressKey("Enter");
        testing::Eventually([&] { return !ReadText(pid_file).empty(); }, std::chrono::seconds(20),
                            std::chrono::milliseconds(25));
        child_pid = std::atoi(ReadText(pid_file).c_str());
        ASSERT_GT(child_pid, 0) << "the program in the shell started";
        return;
      }
      case Place::kStampPass: {
        session.Type("1");
        // The panel names the archive being stamped.
        const Screen panel = session.WaitFor([](const Screen& screen) {
          return screen.Text(16, 19, 1) == "A" && screen.Text(18, 32, 9) != "Completed";
        });
        ASSERT_EQ(panel.Text(16, 19, 1), "A") << panel.Picture();
        return;
      }
      case Place::kScanPass: {
        session.Type("1");
        const Screen log = session.WaitFor(
            [](const Screen& screen) { return Shows(screen, "UNZIP'ing & SCANning: BIG.ZIP"); });
        ASSERT_TRUE(Shows(log, "UNZIP'ing & SCANning: BIG.ZIP")) << log.Picture();
        // The extraction has begun.
        testing::Eventually(
            [&] { return fs::exists(session.WorkDirectory() / "URK-DIR" / "ZEROS.BIN"); },
            std::chrono::seconds(20), std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(session.WorkDirectory() / "URK-DIR" / "ZEROS.BIN"));
        return;
      }
    }
  }

  // Every archive of the directory opens and is whole (its old or its new form).
  void ExpectArchivesWhole() {
    std::string out;
    const int status = RunProcess({"python3", "-c",
                                   "import sys, zipfile, glob\n"
                                   "bad = [p for p in glob.glob(sys.argv[1] + '/*.ZIP')\n"
                                   "       if zipfile.ZipFile(p).testzip() is not None]\n"
                                   "print(' '.join(bad))\n"
                                   "sys.exit(1 if bad else 0)\n",
                                   session.WorkDirectory().string()},
                                  &out);
    EXPECT_EQ(status, 0) << "damaged: " << out;
  }

  std::set<std::string> names_before;

  TmuxSession session;
  int script_pid = -1;
  int child_pid = -1;
};

TEST_P(EndedBySignal, GivesTheTerminalBackAndLeavesNothingRunning) {
  const WayOut way = GetParam();
  Reach(way.place);
  if (HasFatalFailure()) return;
  ASSERT_EQ(kill(session.Pid(), way.signal_number), 0);
  const auto status = session.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "RUK ended";
  const bool crash = way.signal_number == SIGSEGV || way.signal_number == SIGABRT;
  // A sanitizer build reports a crash and exits with its own status instead.
  if (!crash) {
    EXPECT_EQ(*status, 128 + way.signal_number) << session.Stderr();
  }
  EXPECT_NE(*status, 0);
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
  EXPECT_TRUE(session.Capture().cursor_visible);
  // Nothing started from RUK goes on working in its directory.
  std::vector<int> left;
  testing::Eventually(
      [&] {
        left = ProcessesIn(session.WorkDirectory(), script_pid);
        return left.empty();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(50));
  EXPECT_EQ(left, std::vector<int>{}) << "processes left running";
  for (int pid : left) kill(pid, SIGKILL);
  // The marker stays, empty: only the closing summary deletes it. Nothing else is left:
  // no temporary file, no work directory.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(session.WorkDirectory())) {
    names.insert(entry.path().filename().string());
  }
  std::set<std::string> expected = names_before;
  expected.insert("RUK.PRO");
  const bool in_a_pass = way.place == Place::kStampPass || way.place == Place::kScanPass;
  for (const auto& name : expected) EXPECT_EQ(names.count(name), 1u) << name;
  for (const auto& name : names) {
    if (expected.contains(name)) continue;
    // A crash removes nothing (memory may be corrupt): the work directory stays. A program
    // killed while it rewrites an archive leaves its new copy beside it.
    if (in_a_pass && ((crash && name == "URK-DIR") || name.ends_with(".tmp"))) continue;
    ADD_FAILURE() << "left behind: " << name;
  }
  EXPECT_EQ(fs::file_size(session.WorkDirectory() / "RUK.PRO"), 0u);
  ExpectArchivesWhole();
}

std::vector<WayOut> AllWaysOut() {
  std::vector<WayOut> ways;
  for (Place place : {Place::kMenu, Place::kDialog, Place::kListing, Place::kShellChild,
                      Place::kStampPass, Place::kScanPass}) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
      ways.push_back({place, signal_number});
    }
  }
  return ways;
}

INSTANTIATE_TEST_SUITE_P(Ways, EndedBySignal, ::testing::ValuesIn(AllWaysOut()),
                         [](const ::testing::TestParamInfo<WayOut>& way) {
                           return PlaceName(way.param.place) + "_" +
                                  sigabbrev_np(way.param.signal_number);
                         });

// The work directory of the scan does not outlive RUK ended by a signal in the middle of an
// extraction.
class EndedDuringTheScan : public EndedBySignal {};

TEST_F(EndedDuringTheScan, LeavesNoWorkDirectory) {
  Reach(Place::kScanPass);
  if (HasFatalFailure()) return;
  ASSERT_EQ(kill(session.Pid(), SIGTERM), 0);
  ASSERT_TRUE(session.WaitForExit().has_value());
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
}

// Ended, or only a zombie waiting for its parent.
bool Gone(int pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The terminal closed under RUK during an extraction: whether the hang-up arrives as a
// signal or only as the end of the terminal's input (hang-ups ignored), the extraction is
// ended and reaped and its work directory removed.
class TerminalClosedDuringTheScan : public EndedBySignal {
 protected:
  void CloseAndCheck() {
    Reach(Place::kScanPass);
    if (HasFatalFailure()) return;
    const int ruk = session.Pid();
    std::vector<int> tools = ProcessesIn(session.WorkDirectory(), script_pid);
    std::erase(tools, ruk);
    ASSERT_FALSE(tools.empty()) << "the unarchiver runs";
    session.CloseWindow();
    EXPECT_TRUE(testing::Eventually([&] { return Gone(ruk); })) << "RUK ended";
    for (int tool : tools) EXPECT_TRUE(testing::Eventually([&] { return Gone(tool); })) << tool;
    std::vector<int> left;
    testing::Eventually([&] {
      left = ProcessesIn(session.WorkDirectory(), script_pid);
      return left.empty();
    });
    EXPECT_EQ(left, std::vector<int>{}) << "processes left running";
    for (int pid : left) kill(pid, SIGKILL);
    EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
  }
};

TEST_F(TerminalClosedDuringTheScan, HangUpSent) {
  CloseAndCheck();
}

TEST_F(TerminalClosedDuringTheScan, HangUpIgnoredEndOfInputTakesTheSameWayOut) {
  session.IgnoreHangUps();
  CloseAndCheck();
}

// Too small a terminal shows the notice instead of the screen; back at 80x25 the screen
// is there again as it was, and the program still takes its keys.
TEST(TerminalResized, BelowTheScreenAndBack) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession session;
  session.WriteSettings({"No", "", "No", "", "", "", "No"});
  session.WriteEmptyZip("ONE.ZIP");
  session.StartRuk();
  const Screen menu = session.WaitForText(22, 11, "Awaiting Command");
  ASSERT_EQ(menu.Text(22, 11, 16), "Awaiting Command") << menu.Picture() << session.Stderr();
  for (const auto& [columns, rows] : {std::pair{79, 25}, std::pair{80, 24}, std::pair{40, 10}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    session.Resize(columns, rows);
    const Screen small = session.WaitFor(
        [](const Screen& screen) { return Shows(screen, "RUK needs at least 80 columns"); });
    EXPECT_TRUE(Shows(small, "RUK needs at least 80 columns")) << small.Picture();
    session.Resize(80, 25);
    const Screen back = session.WaitFor([&](const Screen& screen) {
      for (int row = 1; row <= 25; ++row) {
        if (screen.Row(row) != menu.Row(row)) return false;
      }
      return true;
    });
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(back.Row(row), menu.Row(row)) << "row " << row;
  }
  session.Type("5");
  session.WaitForText(22, 10, " Aborted - Files NOT processed!");
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
}

// Made too small and back while the scan pass extracts: the pass goes on underneath, the
// log comes back whole, and the run ends as it would have.
TEST_F(EndedDuringTheScan, ResizedBelowTheScreenAndBackTheScanGoesOn) {
  Reach(Place::kScanPass);
  if (HasFatalFailure()) return;
  session.Resize(60, 20);
  const Screen small = session.WaitFor(
      [](const Screen& screen) { return Shows(screen, "RUK needs at least 80 columns"); });
  EXPECT_TRUE(Shows(small, "RUK needs at least 80 columns")) << small.Picture();
  session.Resize(80, 25);
  const Screen log =
      session.WaitFor([](const Screen& screen) { return Shows(screen, "Virus SCAN completed!"); },
                      std::chrono::seconds(120));
  ASSERT_TRUE(Shows(log, "Virus SCAN completed!")) << log.Picture();
  EXPECT_TRUE(Shows(log, "UNZIP'ing & SCANning: ONE.ZIP")) << log.Picture();
  EXPECT_FALSE(Shows(log, "RUK needs at least")) << log.Picture();
  session.Type("x");
  const Screen summary =
      session.WaitFor([](const Screen& screen) { return screen.Text(22, 10, 6) == " 2 fil"; },
                      std::chrono::seconds(60));
  // BIG.ZIP's zeros are more than SCAN scans of one file: that archive is not fully scanned.
  EXPECT_EQ(summary.Text(22, 10, 29), " 2 files processed, 1 failed!") << summary.Picture();
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
  EXPECT_EQ(session.TerminalModesAfter(), session.TerminalModesBefore());
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR"));
}

}  // namespace
}  // namespace ruk::e2e

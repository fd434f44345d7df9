// Key 1 with the scan on over names whose own aliases are one: two archives, a file named
// like their alias, and an archive of two directories. Each archive is stamped and
// extracted once, each directory scanned once with its own files; an archive whose name
// only starts with .zip is not taken.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/dos_view.h"
#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/e2e/zip_maker.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;

constexpr auto kLong = std::chrono::seconds(90);
const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

class SharedAliases : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (RunProcess({"zip", "-v"}) != 0 || RunProcess({"unzip", "-v"}) != 0) {
      GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
    }
  }

  void MakeZip(const std::string& name, const std::map<std::string, std::string>& files) {
    e2e::MakeZip(session, name, files);
  }

  std::size_t Markers(const std::string& name) const {
    std::string out;
    RunProcess({"unzip", "-Z1", (session.WorkDirectory() / name).string()}, &out);
    return Occurrences("\n" + out, "\nRUK.PRO\n");
  }

  TmuxSession session;
};

TEST_F(SharedAliases, EveryArchiveAndEveryDirectoryIsProcessedOnce) {
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "No", "No"});
  // "d 149199.zip" and "d 175202.zip" share D1~L9OXL.ZIP as their own alias; "d 128300"
  // and "d 174" share D1~Q5S4B.
  MakeZip("d 149199.zip", {{"EICAR.COM", kEicar}});
  MakeZip("d 175202.zip", {{"EICAR.COM", kEicar}});
  MakeZip("D1~L9OXL.ZIP", {{"CLEAN.TXT", "clean"}});
  MakeZip("TREE.ZIP", {{"d 128300/EICAR.COM", kEicar}, {"d 174/EICAR.COM", kEicar}});
  MakeZip("x.zipper", {{"OTHER.TXT", "other"}});
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  const Screen log =
      session.WaitFor([](const Screen& s) { return Shows(s, "Virus SCAN completed!"); }, kLong);
  ASSERT_TRUE(Shows(log, "Virus SCAN completed!")) << log.Picture() << session.Stderr();
  session.Type("x");
  const Screen main = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 40).find(" 4 files") == 0; }, kLong);
  EXPECT_EQ(main.Text(22, 10, 8), " 4 files") << main.Picture();
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();

  for (const char* name : {"d 149199.zip", "d 175202.zip", "D1~L9OXL.ZIP", "TREE.ZIP"}) {
    EXPECT_EQ(Markers(name), 1u) << name;
  }
  EXPECT_EQ(Markers("x.zipper"), 0u);
  const std::string report = Slurp(session.WorkDirectory() / "VIRUS.RPT");
  const std::string work =
      host::dosview::ToDosPath(session.WorkDirectory().string()).value_or("?") + "\\URK-DIR";
  // One section for each archive's work directory, one for each of TREE.ZIP's directories,
  // which the report names apart by their DOS names.
  EXPECT_EQ(Occurrences(report, "=== SCAN"), 6u) << report;
  EXPECT_EQ(Occurrences(report, "Infected: EICAR.COM"), 4u) << report;
  std::set<std::string> tree_directories;
  const std::string start = "\nDirectory: " + work + "\\";
  for (auto at = report.find(start); at != std::string::npos; at = report.find(start, at + 1)) {
    const std::string line = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
    if (line.ends_with(" of TREE.ZIP")) tree_directories.insert(line);
  }
  EXPECT_EQ(tree_directories.size(), 2u) << report;
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR")) << "the tree is removed";
}

}  // namespace
}  // namespace ruk::e2e

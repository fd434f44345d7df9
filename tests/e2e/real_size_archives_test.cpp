// Key 1 over archives of real size, as other tools make them: a tree of 10,000 files by
// Info-ZIP zip -r, 20,000 classes of a Java-style archive by Python's zipfile, and an archive
// naming one entry twice. Each is extracted whole, so the test file in each is found.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
// Ample for the extraction and scanning of 30,000 files under the sanitizers on a shared
// machine.
constexpr auto kScanTime = std::chrono::minutes(4);

int RowShowing(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (screen.Row(row).find(text) != std::string::npos) return row;
  return 0;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// The three archives, made in `work` from `content`: TREE.ZIP (50 directories of 200 files,
// the test file in the last), CLASSES.ZIP (20,000 classes, the test file among them deep
// down) and REPEAT.ZIP (DUP.COM twice, the first holding the test file).
void MakeArchives(const fs::path& content, const fs::path& work) {
  const std::string script = R"(import os, sys, zipfile, warnings
content, work, eicar = sys.argv[1], sys.argv[2], sys.argv[3].encode()
for d in range(50):
    os.makedirs(f"{content}/dir{d:02}")
    for f in range(200):
        with open(f"{content}/dir{d:02}/file{f:03}.txt", "w") as w:
            w.write(f"file {d} {f}\n" * (f % 5 + 1))
with open(f"{content}/dir49/EICAR.COM", "wb") as w:
    w.write(eicar)
with zipfile.ZipFile(f"{work}/CLASSES.ZIP", "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(20000):
        if i == 12345:
            z.writestr("com/example/app/pkg13/internal/deep/EICAR.COM", eicar)
        z.writestr(f"com/example/app/pkg{i % 20:02}/Generated{i}$Inner.class",
                   b"\xca\xfe\xba\xbe" + bytes([i % 251]) * (i % 300))
warnings.simplefilter("ignore")
with zipfile.ZipFile(f"{work}/REPEAT.ZIP", "w") as z:
    z.writestr("DUP.COM", eicar)
    z.writestr("DUP.COM", b"a clean later copy")
)";
  ASSERT_EQ(RunProcess({"python3", "-c", script, content.string(), work.string(), kEicar}), 0);
  ASSERT_EQ(RunProcess({"sh", "-c",
                        "cd " + ShellQuote(content.string()) + " && zip -q -r " +
                            ShellQuote((work / "TREE.ZIP").string()) + " ."}),
            0);
}

TEST(RealSizeArchives, KeyOneFindsTheTestFileInEachAndRemovesTheTree) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  if (RunProcess({"zip", "-v"}) != 0) GTEST_SKIP() << "Info-ZIP zip is not installed";
  TmuxSession session;
  session.WriteSettings({"No", "", "Yes", "No", "Yes", "No", "No"});
  MakeArchives(session.MakeDirectory("content"), session.WorkDirectory());
  session.StartRuk();
  session.WaitForText(22, 11, "Awaiting Command");
  session.Type("1");
  // A directory holding only directories (the work directory of TREE.ZIP, com/ of the
  // classes) has no files to delete: each time the error box waits for a key. A box is
  // waiting while it stands where it is drawn; what remains of one scrolls up with the log.
  const auto waiting_box = [](const Screen& s) {
    return s.Text(21, 54, 22) == "* * * * ERROR! * * * *" &&
           s.Text(22, 58, 15) == "File not found!";
  };
  Screen log;
  for (;;) {
    log = session.WaitFor(
        [&](const Screen& s) {
          return RowShowing(s, "Virus SCAN completed!") > 0 || waiting_box(s);
        },
        kScanTime);
    if (!waiting_box(log)) break;
    session.Type("x");
    // Until what is left of the box has scrolled away: the next box comes only after the
    // next SCAN's lines.
    session.WaitFor([&](const Screen& s) { return !waiting_box(s); });
  }
  ASSERT_GT(RowShowing(log, "Virus SCAN completed!"), 0) << log.Picture();
  EXPECT_EQ(RowShowing(log, "could not extract"), 0) << log.Picture();
  EXPECT_FALSE(fs::exists(session.WorkDirectory() / "URK-DIR")) << "the tree is removed";
  session.Type("x");
  const Screen summary = session.WaitFor(
      [](const Screen& s) { return s.Text(22, 10, 40).find(" processed") != std::string::npos; },
      std::chrono::seconds(30));
  EXPECT_EQ(summary.Text(22, 10, 31), " 3 files processed, 3 infected!") << summary.Picture();

  std::ifstream in(session.WorkDirectory() / "VIRUS.RPT", std::ios::binary);
  const std::string report{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(Count(report, "Infected: EICAR.COM"), 2u) << report.substr(0, 4000);
  EXPECT_EQ(Count(report, "Infected: DUP.COM"), 1u);
  EXPECT_EQ(Count(report, "\nInfected: "), 3u);
  EXPECT_EQ(report.find("could not extract"), std::string::npos);
  session.Type("x");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Stderr();
}

}  // namespace
}  // namespace ruk::e2e

// Key 1 with the scan on over directories made to do harm: names of every shell-special
// character, names differing only in case, a directory, a FIFO and links named like
// archives, a bomb, climbing names, an extraction that fails, planted programs, a NUL file,
// RUK.PRO and URK-DIR as links. Nothing outside the directory changes (the canary tree),
// nothing hangs, every archive that can be processed is, and every other is counted failed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/test_mount.h"

namespace ruk::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below `root`: path, kind, content or link target.
std::string TreeState(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto status = it->symlink_status();
    std::string what = fs::is_symlink(status)     ? "link " + fs::read_symlink(it->path()).string()
                       : fs::is_directory(status) ? "dir"
                                                  : "file " + Slurp(it->path());
    entries[fs::relative(it->path(), root).string()] = what;
  }
  std::string state;
  for (const auto& [path, what] : entries) state += path + ": " + what + "\n";
  return state;
}

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (screen.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Python's zipfile for archives zip will not make. Each entry is "KIND|NAME|DATA":
// file, big (DATA megabytes of zeros, its sizes then claimed as 1 KiB), crc (a stored
// file whose data is damaged afterwards).
void CraftZip(const fs::path& target, const Lines& entries) {
  const std::string script =
      "import sys, zipfile, struct\n"
      "path = sys.argv[1]\n"
      "lies = []\n"
      "with zipfile.ZipFile(path, 'w') as z:\n"
      "    for e in sys.argv[2:]:\n"
      "        kind, name, data = e.split('|', 2)\n"
      "        if kind == 'big':\n"
      "            i = zipfile.ZipInfo(name)\n"
      "            i.compress_type = zipfile.ZIP_DEFLATED\n"
      "            with z.open(i, 'w', force_zip64=False) as f:\n"
      "                for _ in range(int(data)): f.write(bytes(1 << 20))\n"
      "            lies.append(name)\n"
      "        elif kind == 'crc':\n"
      "            z.writestr(zipfile.ZipInfo(name), data, compress_type=zipfile.ZIP_STORED)\n"
      "        else:\n"
      "            z.writestr(zipfile.ZipInfo(name), data, compress_type=zipfile.ZIP_DEFLATED)\n"
      "raw = bytearray(open(path, 'rb').read())\n"
      "for name in lies:\n"
      "    n = name.encode()\n"
      "    for sig, off in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
      "        at = raw.find(sig)\n"
      "        while at >= 0:\n"
      "            nl = 30 if sig == b'PK\\x03\\x04' else 46\n"
      "            if raw[at + nl:at + nl + len(n)] == n:\n"
      "                struct.pack_into('<I', raw, at + off, 1024)\n"
      "            at = raw.find(sig, at + 4)\n"
      "for e in sys.argv[2:]:\n"
      "    kind, name, data = e.split('|', 2)\n"
      "    if kind == 'crc':\n"
      "        at = raw.find(data.encode())\n"
      "        raw[at] ^= 0xff\n"
      "open(path, 'wb').write(raw)\n";
  Lines arguments = {"python3", "-c", script, target.string()};
  arguments.insert(arguments.end(), entries.begin(), entries.end());
  ASSERT_EQ(RunProcess(arguments), 0);
}

// A small good archive made by zip, copied to `target`.
void GoodZip(const fs::path& target, const fs::path& scratch) {
  fs::create_directories(scratch);
  if (!fs::exists(scratch / "GOOD.ZIP")) {
    std::ofstream(scratch / "A.TXT") << "a";
    ASSERT_EQ(RunProcess(
                  {"sh", "-c", "cd " + ShellQuote(scratch.string()) + " && zip -q GOOD.ZIP A.TXT"}),
              0);
  }
  fs::copy_file(scratch / "GOOD.ZIP", target);
}

// The archive holds the marker (read by Python: no wildcards in its name).
bool Stamped(const fs::path& archive) {
  std::string out;
  RunProcess({"python3", "-c",
              "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))",
              archive.string()},
             &out);
  return out.find("RUK.PRO\n") != std::string::npos;
}

// A program that, run from the directory, leaves a mark outside it.
std::string Planted(const fs::path& mark) {
  return "#!/bin/sh\necho ran >>" + ShellQuote(mark.string()) + "\n";
}

class HostileDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    if (RunProcess({"zip", "-v"}) != 0 || RunProcess({"python3", "-V"}) != 0) {
      GTEST_SKIP() << "zip and python3 are needed to make the archives";
    }
    work = session.WorkDirectory();
    canary = session.MakeDirectory("canary");
    mark = session.MakeDirectory("marks") / "PLANTED-RAN";
    fs::create_directories(canary / "deep");
    std::ofstream(canary / "KEEP.TXT") << "keep";
    std::ofstream(canary / "deep" / "RUK.CFG") << "\"outside\"";
    GoodZip(canary / "OUTSIDE.ZIP", session.MakeDirectory("scratch-outside"));
    // Programs named as the tools, and a NUL file, where a careless run would find them.
    for (const char* name : {"PKZIP", "PKUNZIP", "SCAN", "pkzip", "PKZIP.EXE", "PKZIP.BAT"}) {
      std::ofstream(work / name) << Planted(mark);
      fs::permissions(work / name, fs::perms::owner_all | fs::perms::group_exec);
    }
    std::ofstream(work / "NUL") << "not a device";
  }

  // Starts RUK, gets it to key 1 and through every screen to its end: at the menu key 1,
  // any other screen a key. The end status (none when it hung).
  // `watch` sees every screen captured.
  std::optional<int> RunThrough(const std::string& window = "main",
                                const std::function<void(const Screen&)>& watch = {}) {
    session.StartRuk(window);
    bool pressed_one = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = session.WaitForExit(window, std::chrono::milliseconds(200))) return status;
      const Screen screen = session.Capture(window);
      if (watch) watch(screen);
      if (screen.Text(22, 11, 16) == "Awaiting Command" && !pressed_one) {
        session.Type("1", window);
        pressed_one = true;
        continue;
      }
      if (Shows(screen, "Unable to locate RUK.CFG")) {
        // The missing-settings screen, then the dialog: [1] No, [2] No, [3] Yes, saved.
        session.Type("x", window);
        session.WaitFor([](const Screen& s) { return Shows(s, "(Y/n)?") || Shows(s, "(y/N)?"); },
                        std::chrono::seconds(20), window);
        session.Type("nnyyy", window);
        continue;
      }
      if (Shows(screen, "Hit Any Key") || Shows(screen, "Hit any key") ||
          Shows(screen, "Virus SCAN completed!") || Shows(screen, "ERROR!")) {
        last_screens.push_back(screen.Picture());
        session.Type("x", window);
      }
    }
    return std::nullopt;
  }

  // The count on the main screen and the summary's failures, from the screens seen.
  void ExpectSummary(int good) {
    std::optional<int> processed, failed;
    for (const auto& picture : last_screens) {
      const auto at = picture.find(" files processed, ");
      if (at != std::string::npos) {
        std::size_t start = picture.rfind(' ', at - 1) + 1;
        processed = std::stoi(picture.substr(start, at - start));
        failed = std::stoi(picture.substr(at + 18));
      }
      const auto all = picture.find(" files successfully processed!");
      if (all != std::string::npos) {
        std::size_t start = picture.rfind(' ', all - 1) + 1;
        processed = std::stoi(picture.substr(start, all - start));
        failed = 0;
      }
    }
    if (std::getenv("RUK_SHOW_SCREENS") != nullptr) {
      for (const auto& p : last_screens) std::fprintf(stderr, "%s\n----\n", p.c_str());
    }
    ASSERT_TRUE(processed.has_value()) << "no closing summary";
    EXPECT_EQ(*processed - *failed, good) << last_screens.back();
  }

  void ExpectNothingOutsideChanged(const std::string& canary_before,
                                   const std::string& window = "main") {
    EXPECT_EQ(TreeState(canary), canary_before);
    EXPECT_FALSE(fs::exists(mark)) << "a planted program ran";
    EXPECT_EQ(Slurp(work / "NUL"), "not a device");
    EXPECT_EQ(session.TerminalModesAfter(window), session.TerminalModesBefore(window));
  }

  TmuxSession session;
  fs::path work, canary, mark;
  std::vector<std::string> last_screens;
};

const std::vector<std::string> kScanOn = {"No", "", "Yes", "No", "Yes", "Yes", "No"};

TEST_F(HostileDirectory, KeyOneWithTheScanOnProcessesShellSpecialNamesAndRunsNothing) {
  session.WriteSettings(kScanOn);
  // Archives that can be processed: shell-special names, names alike but for their case.
  const Lines good = {"a b'c\"d.zip",      "$(touch P1)`touch P2`.zip",
                      "x;y&z|w<v>u.zip",   "*?[]{}!#%^~=@.zip",
                      "tab\there\nnl.zip", "back\\slash.zip",
                      "-rf --help.zip",    "case.zip",
                      "CASE.ZIP",          "Case.Zip"};
  const fs::path scratch = session.MakeDirectory("scratch-good");
  for (const auto& name : good) GoodZip(work / name, scratch);
  const std::string canary_before = TreeState(canary);

  const std::optional<int> status = RunThrough();
  ASSERT_TRUE(status.has_value()) << "RUK hung; last screen:\n" << session.Capture().Picture();
  EXPECT_EQ(*status, 0) << session.Stderr();
  for (const auto& name : good) EXPECT_TRUE(Stamped(work / name)) << name;
  ExpectSummary(static_cast<int>(good.size()));
  ExpectNothingOutsideChanged(canary_before);
  EXPECT_FALSE(fs::exists(work / "P1"));
  EXPECT_FALSE(fs::exists(work / "P2"));
  EXPECT_FALSE(fs::exists(work / "URK-DIR")) << "the extracted trees are removed";
  EXPECT_FALSE(fs::exists(work / "RUK.PRO"));
}

// Things named like archives that are not, and archives that cannot be extracted whole, beside
// one good archive: nothing outside is touched, only the good one counts, the run goes on.
TEST_F(HostileDirectory, KeyOneWithTheScanOnHarmsNothingAndCountsOnlyWholeArchives) {
  session.WriteSettings(kScanOn);
  GoodZip(work / "GOOD.ZIP", session.MakeDirectory("scratch-good"));
  // Things named like archives that are not archives of this directory.
  fs::create_directory(work / "DIR.ZIP");
  ASSERT_EQ(mkfifo((work / "FIFO.ZIP").c_str(), 0644), 0);
  fs::create_symlink(canary / "OUTSIDE.ZIP", work / "LINK.ZIP");
  fs::create_symlink(canary / "MISSING.ZIP", work / "DANGLING.ZIP");
  // Archives that cannot be extracted whole.
  CraftZip(work / "BOMB.ZIP", {"big|ZEROS.BIN|200"});
  CraftZip(work / "CLIMB.ZIP",
           {"file|../../canary/EVIL.TXT|evil", "file|..\\..\\EVIL.TXT|evil",
            "file|/tmp/EVIL-ABS.TXT|evil", "file|C:\\EVIL.TXT|evil", "file|OK.TXT|ok"});
  CraftZip(work / "CRC.ZIP", {"crc|DAMAGED.TXT|some text that will be damaged"});
  const std::string canary_before = TreeState(canary);

  const std::optional<int> status = RunThrough();
  ASSERT_TRUE(status.has_value()) << "RUK hung; last screen:\n" << session.Capture().Picture();
  EXPECT_EQ(*status, 0) << session.Stderr();
  EXPECT_TRUE(Stamped(work / "GOOD.ZIP"));
  ExpectSummary(1);
  ExpectNothingOutsideChanged(canary_before);
  EXPECT_FALSE(fs::exists("/tmp/EVIL-ABS.TXT"));
  EXPECT_FALSE(fs::exists(work.parent_path() / "EVIL.TXT"));
  EXPECT_FALSE(fs::exists(work / "URK-DIR")) << "the extracted trees are removed";
  EXPECT_TRUE(fs::is_fifo(work / "FIFO.ZIP"));
  EXPECT_TRUE(fs::is_directory(work / "DIR.ZIP"));
  EXPECT_FALSE(fs::exists(work / "RUK.PRO"));
}

// The marker renamed away and a link to a file outside put in its place while the archives
// are being stamped: no archive gets the outside file's bytes.
TEST_F(HostileDirectory, AMarkerSwappedForALinkDuringThePassIsNeverAdded) {
  session.WriteSettings({"No", "", "No", "No", "No", "No", "No"});
  const fs::path scratch = session.MakeDirectory("scratch-good");
  const Lines names = {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP"};
  for (const auto& name : names) GoodZip(work / name, scratch);
  const std::string canary_before = TreeState(canary);
  bool swapped = false, told = false;
  const std::optional<int> status = RunThrough("main", [&](const Screen& screen) {
    if (!swapped && screen.Text(16, 19, 5) == "A.ZIP" && screen.Text(18, 32, 9) == "Completed") {
      fs::create_symlink(canary / "KEEP.TXT", work / "SWAP");
      fs::rename(work / "SWAP", work / "RUK.PRO");
      swapped = true;
    }
    told = told || screen.Text(22, 28, 45) == "RUK.PRO is not the file RUK made, not stamped";
  });
  ASSERT_TRUE(status.has_value()) << "RUK hung; last screen:\n" << session.Capture().Picture();
  EXPECT_EQ(*status, 0) << session.Stderr();
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(told);
  EXPECT_TRUE(Stamped(work / "A.ZIP"));
  EXPECT_FALSE(Stamped(work / "D.ZIP"));
  for (const auto& name : names) {
    std::string marker;
    RunProcess({"python3", "-c",
                "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                "print(repr(z.read('RUK.PRO')) if 'RUK.PRO' in z.namelist() else 'none')",
                (work / name).string()},
               &marker);
    EXPECT_TRUE(marker == "b''\n" || marker == "none\n") << name << ": " << marker;
  }
  ExpectNothingOutsideChanged(canary_before);
  EXPECT_TRUE(fs::is_symlink(work / "RUK.PRO")) << "the link is left as it was";
}

// Links where RUK's own files go: the marker and the work directory.
TEST_F(HostileDirectory, LinksNamedAsRuksOwnFilesAreNeverFollowed) {
  struct Case {
    const char* name;
    const char* link;
    fs::path target;
    int good;  // archives that can be processed with that link there
  };
  const Case cases[] = {{"marker", "RUK.PRO", canary / "KEEP.TXT", -1},
                        {"workdir", "URK-DIR", canary / "deep", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".ZIP") != std::string::npos || name == "RUK.PRO" || name == "URK-DIR" ||
          name == "RUK.CFG") {
        fs::remove_all(entry.path());
      }
    }
    session.WriteSettings(kScanOn);
    GoodZip(work / "ONE.ZIP", session.MakeDirectory("scratch-good"));
    fs::copy_file(work / "ONE.ZIP", work / "TWO.ZIP");
    fs::create_symlink(c.target, work / c.link);
    const std::string canary_before = TreeState(canary);
    last_screens.clear();
    const std::string window = c.name;  // a tmux window name: no dot
    const std::optional<int> status = RunThrough(window);
    ASSERT_TRUE(status.has_value()) << "RUK hung; last screen:\n"
                                    << session.Capture(window).Picture();
    EXPECT_EQ(*status, 0) << session.Stderr(window);
    if (c.good >= 0) ExpectSummary(c.good);
    ExpectNothingOutsideChanged(canary_before, window);
    EXPECT_TRUE(fs::is_symlink(work / c.link)) << "the link is left as it was";
  }
}

// Mounts `source` (a tmpfs when empty, then holding MINE.COM) onto `target` from the moment
// `target`/`inside` exists, looked for every millisecond on a thread of its own.
class MountWhenThere {
 public:
  MountWhenThere(std::string source, fs::path target, std::string inside)
      : thread_([this, source = std::move(source), target = std::move(target),
                 inside = std::move(inside)] {
          while (!stop_ && !mount_) {
            if (fs::exists(target / inside)) {
              mount_ = std::make_unique<testing::TestMount>(source, target.string());
              if (source.empty()) std::ofstream(target / "MINE.COM") << "mine";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~MountWhenThere() { Stop(); }
  MountWhenThere(const MountWhenThere&) = delete;
  MountWhenThere& operator=(const MountWhenThere&) = delete;

  // The mount made, if it was; the watching ends.
  std::unique_ptr<testing::TestMount> Take() {
    Stop();
    return std::move(mount_);
  }

 private:
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::atomic<bool> stop_{false};
  std::unique_ptr<testing::TestMount> mount_;
  std::thread thread_;
};

class MountedDuringThePass : public HostileDirectory {
 protected:
  // One pass over `archive` with `source` (a tmpfs when empty) mounted onto URK-DIR\SUB
  // once SUB/DEEP is there.
  void Run(const fs::path& archive, const std::string& source, const std::string& window) {
    for (const char* name : {"MOUNT.ZIP", "RUK.CFG", "RUK.PRO"}) fs::remove(work / name);
    fs::copy_file(archive, work / "MOUNT.ZIP");
    session.WriteSettings(kScanOn);
    const std::string canary_before = TreeState(canary);
    const fs::path target = work / "URK-DIR" / "SUB";
    MountWhenThere watcher(source, target, "DEEP");
    const std::string notice =
        "URK-DIR\\SUB is a mount point, left as it is: MOUNT.ZIP not fully scanned";
    bool told = false;
    last_screens.clear();
    const std::optional<int> status =
        RunThrough(window, [&](const Screen& screen) { told = told || Shows(screen, notice); });
    const std::unique_ptr<testing::TestMount> mount = watcher.Take();
    ASSERT_TRUE(status.has_value()) << "RUK hung; last screen:\n"
                                    << session.Capture(window).Picture();
    EXPECT_EQ(*status, 0) << session.Stderr(window);
    ASSERT_TRUE(mount != nullptr) << "the mount was made";
    ASSERT_EQ(mount->Error(), "");
    EXPECT_TRUE(told) << notice;
    EXPECT_EQ(source.empty() ? Slurp(target / "MINE.COM") : TreeState(target),
              source.empty() ? "mine" : canary_before)
        << "nothing deleted through the mount";
    mount->Undo();
    ExpectSummary(0);
    ExpectNothingOutsideChanged(canary_before, window);
    fs::remove_all(work / "URK-DIR");
  }
};

// A directory mounted onto an extracted one while the pass runs (the canary bound there, or a
// tmpfs): the walk never enters it, and neither it nor the removal after it deletes anything
// in it; the log says so in one line and the archive counts as failed.
TEST_F(MountedDuringThePass, IsLeftAsItIsSaidAndTheArchiveFails) {
  if (const std::string& why = testing::OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  // SUB/DEEP is made when its large file is extracted, and goes once it is scanned: a
  // directory mounted onto SUB then is there before the walk reaches SUB.
  const std::string script =
      "import os, sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
      "    z.writestr('SUB/F.COM', 'f')\n"
      "    with z.open('SUB/DEEP/BIG.BIN', 'w') as f:\n"
      "        for _ in range(48): f.write(os.urandom(1 << 20))\n"
      "    z.writestr('TOP.COM', 't')\n";
  const fs::path archive = session.MakeDirectory("scratch-mount") / "MOUNT.ZIP";
  ASSERT_EQ(RunProcess({"python3", "-c", script, archive.string()}), 0);
  {
    SCOPED_TRACE("bind mount");
    Run(archive, canary.string(), "bind");
  }
  {
    SCOPED_TRACE("tmpfs");
    Run(archive, "", "tmpfs");
  }
}

}  // namespace
}  // namespace ruk::e2e

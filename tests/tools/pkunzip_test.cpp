// The unarchiver run as a program: what it writes, and that it never writes outside DIR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/shell_word.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

// Runs PKUNZIP as a child process on archives built in a fresh temporary directory, and judges it
// by exit status, printed text and the tree left on disk. The archives come from zip, bsdtar, 7zz,
// Python or the zip_check script, which makes the shapes ordinary tools do not. What is expected
// is either written out in the test or taken from the source tree or from unzip's extraction of
// the same archive. Tests share no state, so they can run in any order; a few do more, or run at
// all, only as root.
const std::string kPkunzip = RUK_PKUNZIP;

TEST(Unarchiver, RestoresTreeModesAndTimes) {
  TempDir dir;
  std::filesystem::create_directories(dir / "tree/sub/deeper");
  WriteFile(dir / "tree/a.txt", "alpha\n");
  WriteFile(dir / "tree/sub/deeper/b.txt", std::string(100000, 'b'));
  WriteFile(dir / "tree/ro.txt", "read only");
  // Modes are set after the contents, since an ordinary user could not write to a file of mode
  // 0444.
  chmod((dir / "tree/ro.txt").c_str(), 0444);
  chmod((dir / "tree/a.txt").c_str(), 0750);
  // Access time and modification time, in that order. The even number of seconds also fits the
  // two-second steps of a DOS time.
  const timespec old_times[2] = {{1234567890, 0}, {1234567890, 0}};
  utimensat(AT_FDCWD, (dir / "tree/a.txt").c_str(), old_times, 0);
  // Zipping from inside the tree keeps "tree/" out of the names, and placing A.ZIP one level up
  // keeps the archive from taking itself in.
  ASSERT_EQ(Shell("cd tree && zip -q -r ../A.ZIP .", dir.path()).status, 0);

  // Neither out nor out/work exists yet, so the run has to make both.
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./out/work"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(TreeOf(dir / "out/work"), TreeOf(dir / "tree"));
  EXPECT_EQ(ReadFile(dir / "out/work/sub/deeper/b.txt"), std::string(100000, 'b'));
  struct stat st {};
  stat((dir / "out/work/a.txt").c_str(), &st);
  // The mask 07777 drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(st.st_mtime, 1234567890);
  stat((dir / "out/work/ro.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0222, 0u);

  // Again over what is there: files are overwritten, also read-only ones.
  WriteFile(dir / "out/work/sub/deeper/b.txt", "changed");
  EXPECT_EQ(RunTool({kPkunzip, "-dq", "./A.ZIP", "./out/work"}, dir.path()).status, 0);
  EXPECT_EQ(ReadFile(dir / "out/work/sub/deeper/b.txt"), std::string(100000, 'b'));

  // Without -d the stored directories are dropped and the three files land side by side; without
  // -q the names are printed.
  const RunResult flat = RunTool({kPkunzip, "./A.ZIP", "./flat"}, dir.path());
  EXPECT_EQ(flat.status, 0) << flat.output;
  EXPECT_NE(flat.output.find("b.txt"), std::string::npos);
  EXPECT_EQ(TreeOf(dir / "flat"), (std::vector<std::string>{"a.txt", "b.txt", "ro.txt"}));
}

// Directories come out with their stored modes as unzip gives them, set once their files are
// in: also for a user whom a directory without write permission would stop. The owner keeps
// reading and searching a directory, so that the tree can always be walked and removed.
TEST(Unarchiver, RestoresDirectoryModesOnceTheirFilesAreIn) {
  TempDir dir;
  const std::filesystem::path root = dir.path();
  // The run as another user has to make its own output directory in here.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  struct Shape {
    const char* path;
    mode_t stored, extracted;
  };
  // Parents stand before their children, which the two loops below rely on. Only "search" differs:
  // 0111 with the owner's read and search bits (0500) added is 0511.
  const Shape shapes[] = {{"ro", 0555, 0555},    {"ro/inner", 0555, 0555}, {"private", 0700, 0700},
                          {"group", 0750, 0750}, {"open", 0777, 0777},     {"search", 0111, 0511}};
  for (const Shape& shape : shapes) {
    std::filesystem::create_directories(root / "tree" / shape.path);
    WriteFile(root / "tree" / shape.path / "F.TXT", shape.path);
  }
  // Modes are set only when all files exist, as an ordinary user could not make ro/inner inside a
  // directory of mode 0555. Going backwards does children first, so no parent's new mode stands in
  // the way of reaching them.
  for (auto it = std::rbegin(shapes); it != std::rend(shapes); ++it) {
    ASSERT_EQ(chmod((root / "tree" / it->path).c_str(), it->stored), 0);
  }
  // Mode 0644 lets the other user read the archive whatever the umask is.
  ASSERT_EQ(Shell("cd tree && zip -q -r ../A.ZIP . && chmod 0644 ../A.ZIP", dir.path()).status, 0);
  ASSERT_EQ(Shell("unzip -q A.ZIP -d unzipped", dir.path()).status, 0);

  // Each run is a label, which is also its output directory, and the words put before the command.
  // The first has none, so it keeps the user running the test, whatever its label says.
  std::vector<std::pair<std::string, std::vector<std::string>>> runs = {{"root", {}}};
  // Changing to another user and clearing the groups takes root's rights, so otherwise only the
  // first run is made.
  if (access("/usr/bin/setpriv", X_OK) == 0 && geteuid() == 0) {
    runs.push_back(
        {"nobody", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}});
  }
  // Taken by reference, because the command is appended to the prefix in place.
  for (auto& [who, argv] : runs) {
    SCOPED_TRACE(who);
    argv.insert(argv.end(), {kPkunzip, "-dq", "./A.ZIP", "./" + who});
    const RunResult run = RunTool(argv, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(shape.path);
      // Each F.TXT holds its directory's own path, so a file that landed in the wrong directory
      // would show.
      EXPECT_EQ(ReadFile(root / who / shape.path / "F.TXT"), shape.path);
      struct stat ours {
      }, unzips{};
      ASSERT_EQ(stat((root / who / shape.path).c_str(), &ours), 0);
      ASSERT_EQ(stat((root / "unzipped" / shape.path).c_str(), &unzips), 0);
      EXPECT_EQ(ours.st_mode & 07777, shape.extracted);
      // The row for "search" is left out here, since its result is meant to differ from the stored
      // mode.
      if (shape.stored == shape.extracted) {
        EXPECT_EQ(ours.st_mode & 07777, unzips.st_mode & 07777);
      }
    }
  }
  // Removing a file takes write permission on its directory, which ro and search lack for an
  // ordinary user. The status is ignored, as "nobody" exists only if the second run was made.
  Shell("chmod -R u+rwx unzipped root nobody", dir.path());
}

TEST(Unarchiver, RefusesTargetThroughSymbolicLink) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  ASSERT_EQ(
      Shell("zip -q A.ZIP a.txt && mkdir elsewhere && ln -s elsewhere link", dir.path()).status, 0);
  // The link is once the target itself and once a parent of it; following it in the second case
  // would make elsewhere/sub.
  for (const char* target : {"./link", "./link/sub"}) {
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", target}, dir.path());
    EXPECT_NE(run.status, 0) << target;
    EXPECT_NE(run.output.find("link"), std::string::npos) << run.output;
  }
  EXPECT_TRUE(TreeOf(dir / "elsewhere").empty());
}

// Expected names only what the kind adds: the test itself puts in good.txt and planted, which are
// there for every kind. An empty list therefore means that nothing else was extracted.
struct Traversal {
  const char* kind;                   // archive made by zip_check.py
  std::vector<std::string> expected;  // what DIR holds afterwards
  bool all_extracted = false;         // nothing refused: the run succeeds
};

class Traversals : public ::testing::TestWithParam<Traversal> {};

TEST_P(Traversals, NothingOutsideAndSafeEntriesExtracted) {
  TempDir dir;
  std::filesystem::create_directories(dir / "canary");
  std::filesystem::create_directories(dir / "work");
  // A link already in DIR, pointing outside, is never written through.
  ASSERT_EQ(symlink("../canary", (dir / "work/planted").c_str()), 0);
  ASSERT_EQ(RunTool(ZipCheck({"make", GetParam().kind, "A.ZIP"}), dir.path()).status, 0);
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
  // Compares two booleans, so a run that succeeds although an entry was refused fails the test as
  // well.
  EXPECT_EQ(run.status == 0, GetParam().all_extracted) << run.output;
  EXPECT_NE(run.output.find("A.ZIP"), std::string::npos) << run.output;
  // Entry names can hold control characters; a raw escape byte in a message would reach the user's
  // terminal as a command.
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  EXPECT_TRUE(TreeOf(dir / "canary").empty());
  std::vector<std::string> top;
  // An entry written one level above work would appear here as a fourth name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    top.push_back(entry.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"A.ZIP", "canary", "work"}));
  std::vector<std::string> expected = GetParam().expected;
  expected.push_back("good.txt");
  expected.push_back("planted");
  // Sorted because the vectors are compared element by element with TreeOf's listing.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(TreeOf(dir / "work"), expected);
  EXPECT_EQ(ReadFile(dir / "work/good.txt"), "g");
  // is_symlink looks at the link itself, so this fails if the link was replaced by a file or
  // directory.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "work/planted"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "canary"));
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  // Looks at the real root directory, so the machine running the test must not have an /abs of its
  // own.
  EXPECT_FALSE(std::filesystem::exists("/abs"));
}

// A trailing slash marks a directory in TreeOf's listing, so lnk/ comes out as a real directory
// and not a link. In the last row the file gives way to the directory of the same name and becomes
// thing_1, which counts as success.
const Traversal kTraversals[] = {
    {"dotdot", {}},
    {"deep-dotdot", {}},
    {"absolute", {}},
    {"backslash", {}},
    {"drive", {}},
    {"link-then-file", {"lnk/", "lnk/x"}},
    {"planted", {"planted_1"}},  // beside the link, never through it
    {"control", {}},
    {"dir-and-file", {"thing/", "thing_1"}, true},
};

INSTANTIATE_TEST_SUITE_P(Names, Traversals, ::testing::ValuesIn(kTraversals),
                         [](const auto& test_info) {
                           std::string name = test_info.param.kind;
                           // Test names may hold only letters, digits and underscores, so
                           // link-then-file becomes link_then_file.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Archives of real size whose central records cross the windows the walk reads them through:
// every entry extracted, the tree and its bytes as unzip extracts them.
TEST(Unarchiver, LargeArchivesExtractWhole) {
  // The files member counts files without directories: 50 directories of 200 files give 10000. The
  // commands use $CHECK, so they go through ShellWithCheck.
  const struct {
    const char* label;
    std::string make;
    std::size_t files;
  } kArchives[] = {
      {"zip -r over 50 directories of 200 files",
       "$CHECK make tree src && cd src && zip -q -r ../A.ZIP .", 10000},
      {"20,000 classes by Python's zipfile", "$CHECK make classes A.ZIP", 20000},
  };
  for (const auto& archive : kArchives) {
    SCOPED_TRACE(archive.label);
    TempDir dir;
    ASSERT_EQ(ShellWithCheck(archive.make, dir.path()).status, 0);
    // With -o unzip overwrites without asking, so it cannot stop at a prompt.
    ASSERT_EQ(RunTool({"unzip", "-q", "-o", "A.ZIP", "-d", "expected"}, dir.path()).status, 0);
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> tree = TreeOf(dir / "work");
    // Directories end in a slash in the listing, so this leaves the files. The count is checked on
    // its own, as comparing with unzip's tree would not notice an archive made too small.
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(),
                            [](const std::string& name) { return name.back() != '/'; }),
              archive.files);
    EXPECT_EQ(tree, TreeOf(dir / "expected"));
    EXPECT_EQ(RunTool({"diff", "-r", "expected", "work"}, dir.path()).status, 0);
  }
}

// libarchive's archives: "./" first, local headers giving the size before a data
// descriptor (which libzip's consistency check refuses); extracted whole, as unzip does.
TEST(Unarchiver, BsdtarArchivesExtractWhole) {
  // The empty string leaves bsdtar to its default compression; the other stores the data as it is.
  for (const char* options : {"", "--options zip:compression=store"}) {
    SCOPED_TRACE(options);
    TempDir dir;
    ASSERT_EQ(
        Shell(std::string("mkdir -p tree/sub && echo one > tree/a.txt && echo two > "
                          "tree/sub/b.txt && cd tree && bsdtar -c -f ../A.ZIP --format zip ") +
                  options + " .",
              dir.path())
            .status,
        0);
    ASSERT_EQ(Shell("unzip -q -o A.ZIP -d expected", dir.path()).status, 0);
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(TreeOf(dir / "work"), TreeOf(dir / "expected"));
    EXPECT_EQ(Shell("diff -r expected work", dir.path()).status, 0);
  }
}

TEST(Unarchiver, TwoNamesForOnePathKeepBothFiles) {
  TempDir dir;
  ASSERT_EQ(RunTool(ZipCheck({"make", "two-to-one", "A.ZIP"}), dir.path()).status, 0);
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.output;
  // Taking another name is reported but is no failure. Comparing the whole output also rules out
  // any further message.
  EXPECT_EQ(run.output, "PKUNZIP: ./A.ZIP: same/name: name taken, extracted as same/name_1\n");
  EXPECT_EQ(TreeOf(dir / "work"),
            (std::vector<std::string>{"good.txt", "same/", "same/name", "same/name_1"}));
  EXPECT_EQ(ReadFile(dir / "work/same/name"), "first");
  EXPECT_EQ(ReadFile(dir / "work/same/name_1"), "second");
}

// A name given again is extracted beside the first under a free name, whether the archive is
// walked here (plain names) or read by libzip (a name not in ASCII), kept or flattened; names
// that differ in case only are two names where the filesystem tells them apart.
TEST(Unarchiver, RepeatedNamesExtractedBesideTheFirst) {
  // The order matters: the first entry to ask for a name keeps it.
  const std::vector<std::pair<std::string, std::string>> kRepeated = {
      {"a.txt", "first"}, {"d/a.txt", "in d"}, {"a.txt", "second"}, {"a.txt", "third"},
      {"a_1.txt", "own"}, {"noext", "n1"},     {"noext", "n2"},     {".rc", "r1"},
      {".rc", "r2"},      {"Case.txt", "c1"},  {"CASE.TXT", "c2"},
  };
  // The second a.txt takes a_1.txt and the third a_2.txt, so the entry really called a_1.txt comes
  // too late and becomes a_1_1.txt. The number goes before the extension, but the leading dot of
  // .rc starts none, which gives .rc_1.
  const std::vector<std::pair<std::string, std::string>> kKept = {
      {"a.txt", "first"},   {"d/a.txt", "in d"}, {"a_1.txt", "second"}, {"a_2.txt", "third"},
      {"a_1_1.txt", "own"}, {"noext", "n1"},     {"noext_1", "n2"},     {".rc", "r1"},
      {".rc_1", "r2"},      {"Case.txt", "c1"},  {"CASE.TXT", "c2"},
  };
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "walked" : "through libzip");
    TempDir dir;
    // zipfile warns about each repeated name, which the filter silences; it still writes the
    // entry.
    std::string script =
        "import zipfile, warnings\nwarnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile('A.ZIP', 'w') as z:\n";
    for (const auto& [name, data] : kRepeated)
      script += "  z.writestr('" + name + "', b'" + data + "')\n";
    // The doubled backslash leaves \xe9 for Python to read, and zipfile stores that character in
    // UTF-8, hence the two bytes c3 a9 expected below. This one entry is all that sets the second
    // round apart.
    if (!plain) script += "  z.writestr('caf\\xe9', b'')\n";
    WriteFile(dir / "make.py", script);
    ASSERT_EQ(Shell("python3 make.py", dir.path()).status, 0);
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> expected = {"d/"};
    if (!plain) expected.push_back("caf\xc3\xa9");
    for (const auto& [name, data] : kKept) {
      expected.push_back(name);
      EXPECT_EQ(ReadFile(dir / "work/" + name), data) << name;
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(dir / "work"), expected);
    EXPECT_NE(run.output.find("PKUNZIP: ./A.ZIP: a.txt: name taken, extracted as a_2.txt\n"),
              std::string::npos)
        << run.output;
    // One line for each entry renamed: two for a.txt and one each for a_1.txt, noext and .rc.
    // Case.txt and CASE.TXT add none.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 5) << run.output;

    // Flattened, d/a.txt takes a name too; what was there before is overwritten as ever.
    WriteFile(dir / "flat/noext", "there before");
    const RunResult flat = RunTool({kPkunzip, "-q", "./A.ZIP", "./flat"}, dir.path());
    EXPECT_EQ(flat.status, 0) << flat.output;
    // With directories dropped, d/a.txt is the second to ask for a.txt and takes a_1.txt, which
    // moves "second" to a_2.txt and "third" to a_3.txt.
    EXPECT_EQ(ReadFile(dir / "flat/a_1.txt"), "in d");
    EXPECT_EQ(ReadFile(dir / "flat/a_3.txt"), "third");
    // Only names given out during the run count as taken: the older noext is replaced by n1, and
    // n2 then has to step aside.
    EXPECT_EQ(ReadFile(dir / "flat/noext"), "n1");
    EXPECT_EQ(ReadFile(dir / "flat/noext_1"), "n2");
  }
}

TEST(Unarchiver, DropsSetIdBits) {
  TempDir dir;
  ASSERT_EQ(RunTool(ZipCheck({"make", "setuid", "A.ZIP"}), dir.path()).status, 0);
  EXPECT_EQ(RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path()).status, 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "work/tool").c_str(), &st), 0);
  // Set-user-id, set-group-id and sticky bits all lie within the mask, so none of them may be
  // left.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(Unarchiver, HighRatioEntryStopsAtTheCap) {
  TempDir dir;
  ASSERT_EQ(RunTool(ZipCheck({"make", "zeros", "A.ZIP"}), dir.path()).status, 0);
  // The entry expands to 8 MiB, 8388608 bytes, well over the cap of 1000000. What was written
  // before the stop must be gone too, as the empty tree below shows.
  const RunResult run =
      RunTool({kPkunzip, "-dq", "--max-total=1000000", "./A.ZIP", "./work"}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("zeros"), std::string::npos) << run.output;
  EXPECT_TRUE(TreeOf(dir / "work").empty());
  // The same archive without the option comes out whole, so it was the cap that stopped the first
  // run.
  EXPECT_EQ(RunTool({kPkunzip, "-dq", "./A.ZIP", "./whole"}, dir.path()).status, 0);
  EXPECT_EQ(std::filesystem::file_size(dir / "whole/zeros"), std::uintmax_t{8} << 20);
}

// Archives made so that little data stands for very much: entries that share their bytes are
// refused whole before anything is made; an entry that expands too far is refused alone.
TEST(Unarchiver, BombsRefusedWritingNextToNothing) {
  // Deflate cannot expand its input more than about 1032 times, so a limit of 1100 leaves even a
  // long deflated run of zeros alone.
  const struct {
    const char* make;
    const char* refusal;
    std::vector<std::string> extracted;
  } cases[] = {
      {"overlap-quoted", "A.ZIP: overlapping entries (possible zip bomb), not extracted", {}},
      {"overlap-extra", "A.ZIP: overlapping entries (possible zip bomb), not extracted", {}},
      {"far-expanding",
       "A.ZIP: zeros.bin: expands more than 1100 times (possible zip bomb)",
       {"good.txt"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(RunTool(ZipCheck({"make", c.make, "A.ZIP"}), dir.path()).status, 0) << c.make;
    const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
    EXPECT_NE(run.status, 0) << c.make;
    EXPECT_NE(run.output.find(c.refusal), std::string::npos) << c.make << ": " << run.output;
    EXPECT_EQ(TreeOf(dir / "work"), c.extracted) << c.make;
    // Adds up the sizes of the files that were let through; where none were, the tree comparison
    // above already shows that nothing was written.
    std::uintmax_t written = 0;
    for (const std::string& name : c.extracted)
      written += std::filesystem::file_size(dir / ("work/" + name));
    EXPECT_LE(written, 1000u) << c.make;
  }
}

TEST(Unarchiver, DamagedEntryRemovedOthersExtracted) {
  TempDir dir;
  WriteFile(dir / "first.txt", std::string(5000, 'f'));
  WriteFile(dir / "second.txt", "second");
  // Stored with -0, so the file's bytes stand in the archive as they are and can be found and
  // changed there.
  ASSERT_EQ(Shell("zip -q -0 A.ZIP first.txt second.txt", dir.path()).status, 0);
  std::string bytes = ReadFile(dir / "A.ZIP");
  // The name first.txt has a single f, so a run of 100 can only be the file's data, and 50 bytes
  // on is still inside it.
  const std::size_t at = bytes.find(std::string(100, 'f'));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 50] = 'X';  // same size, wrong CRC
  WriteFile(dir / "A.ZIP", bytes);
  const RunResult run = RunTool({kPkunzip, "-dq", "./A.ZIP", "./work"}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("first.txt"), std::string::npos) << run.output;
  // The CRC can be judged only once all the data has been read, so a first.txt already written has
  // to be taken away again.
  EXPECT_EQ(TreeOf(dir / "work"), std::vector<std::string>{"second.txt"});
}

TEST(Unarchiver, FullFilesystemEndsRunWithoutPartialFiles) {
  TempDir dir;
  TempDir mount_point;
  // The user is checked first, so mount is not even tried without root.
  if (geteuid() != 0 || mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a small filesystem here";
  // Declared after both TempDirs and so destroyed before them: the filesystem is detached before
  // its mount point is removed, also when an assertion leaves the test early. MNT_DETACH works
  // even while something there is still in use.
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  // Each small file takes a whole page there: the space runs out long before the byte cap.
  std::filesystem::create_directories(dir / "tree");
  // With pages of 4 KiB the 200 files need 800 KiB where 256 KiB are to be had, although their
  // data is only 20000 bytes.
  for (int i = 0; i < 200; ++i)
    WriteFile(dir / ("tree/f" + std::to_string(i)),
              std::string(100, static_cast<char>('a' + i % 26)));
  ASSERT_EQ(Shell("cd tree && zip -q ../A.ZIP *", dir.path()).status, 0);
  const RunResult run = RunTool({kPkunzip, "-dq", dir / "A.ZIP", mount_point / "work"}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("No space left"), std::string::npos) << run.output;
  const std::vector<std::string> made = TreeOf(mount_point / "work");
  EXPECT_LT(made.size(), 200u);
  // A file cut short by the full filesystem would differ from its source here; files finished
  // before that may stay.
  for (const std::string& name : made)
    EXPECT_EQ(ReadFile(mount_point / "work/" + name), ReadFile(dir / "tree/" + name)) << name;
}

TEST(Unarchiver, RefusesWhatIsNotAnArchive) {
  TempDir dir;
  WriteFile(dir / "TEXT.ZIP", "not an archive");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
  // would hang the run.
  ASSERT_EQ(mkfifo((dir / "FIFO.ZIP").c_str(), 0644), 0);
  for (const char* name : {"./TEXT.ZIP", "./FIFO.ZIP", "./MISSING.ZIP"}) {
    const RunResult run = RunTool({kPkunzip, "-dq", name, "./work"}, dir.path());
    EXPECT_NE(run.status, 0) << name;
    // Adding 2 skips the "./" before the name.
    EXPECT_NE(run.output.find(name + 2), std::string::npos) << run.output;
  }
  EXPECT_NE(RunTool({kPkunzip, "-x", "./TEXT.ZIP", "./work"}, dir.path()).status, 0);
}

// A plain archive is extracted, and what is not an archive refused, without libzip (it costs
// more to load than a small archive's extraction), PPMd and an inert Zip64 field in a local
// header included; an archive left to libzip loads it and is extracted as well; liblzma is
// loaded for XZ only. The dynamic loader names every file it loads.
TEST(Unarchiver, LoadsLibzipOnlyForWhatItDoesNotWalk) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha\n");
  WriteFile(dir / "b.txt", std::string(20000, 'b'));
  ASSERT_EQ(ShellWithCheck("zip -q PLAIN.ZIP a.txt b.txt && zip -q -fz ZIP64.ZIP a.txt b.txt && "
                           "zip -q -Z bzip2 BZIP2.ZIP a.txt b.txt && "
                           "$CHECK make local-zip64 LOCAL64.ZIP && "
                           "7zz a -tzip -mm=PPMd PPMD.ZIP a.txt b.txt > /dev/null && "
                           "7zz a -tzip -mm=XZ XZ.ZIP a.txt b.txt > /dev/null",
                           dir.path())
                .status,
            0);
  WriteFile(dir / "NOT.ZIP", std::string(100, 'x'));
  struct Case {
    const char* archive;
    bool loads_libzip;
    bool loads_liblzma = false;
  };
  // Unlike LOCAL64.ZIP, an archive made with zip -fz has Zip64 fields in its central directory and
  // a Zip64 end record as well, and that one goes to libzip.
  for (const Case& c : {Case{"PLAIN.ZIP", false}, Case{"NOT.ZIP", false}, Case{"ZIP64.ZIP", true},
                        Case{"BZIP2.ZIP", false}, Case{"LOCAL64.ZIP", false},
                        Case{"PPMD.ZIP", false}, Case{"XZ.ZIP", false, true}}) {
    const std::string out = std::string("out-") + c.archive;
    // The loader's report goes to stderr and so into LOADED.TXT, which leaves run.output with what
    // PKUNZIP prints on stdout.
    const RunResult run = Shell("LD_DEBUG=files " + testing::ShellQuote(kPkunzip) + " -dq ./" +
                                    c.archive + " ./" + out + " 2>LOADED.TXT",
                                dir.path());
    const std::string loaded = ReadFile(dir / "LOADED.TXT");
    // Without this, a loader that ignores LD_DEBUG would leave the log empty, and every check that
    // a library is absent would pass unnoticed.
    EXPECT_NE(loaded.find("PKUNZIP"), std::string::npos) << "LD_DEBUG not followed: " << loaded;
    EXPECT_EQ(loaded.find("libzip") != std::string::npos, c.loads_libzip) << c.archive;
    // A method's library only for an archive of that method; none for PPMd.
    EXPECT_EQ(loaded.find("liblzma") != std::string::npos, c.loads_liblzma) << c.archive;
    EXPECT_EQ(loaded.find("libzstd"), std::string::npos) << c.archive;
    EXPECT_EQ(loaded.find("libarchive"), std::string::npos) << c.archive;
    if (c.archive == std::string("NOT.ZIP")) {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.output.find("not a ZIP archive"), std::string::npos) << run.output;
      // Nothing is extracted from this one, so the checks of status and contents below do not
      // apply.
      continue;
    }
    EXPECT_EQ(run.status, 0) << c.archive << ": " << loaded;
    EXPECT_EQ(ReadFile(dir / (out + "/a.txt")), "alpha\n") << c.archive;
    EXPECT_EQ(ReadFile(dir / (out + "/b.txt")), std::string(20000, 'b')) << c.archive;
  }
}

}  // namespace
}  // namespace ruk::tools_test

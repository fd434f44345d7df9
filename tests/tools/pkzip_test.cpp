// The archiver run as a program on archives made by Info-ZIP zip and Python's zipfile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/shell_word.h"
#include "tests/tools/tool_run.h"

namespace ruk::tools_test {
namespace {

const std::string kPkzip = RUK_PKZIP;

struct Maker {
  const char* label;
  const char* command;  // run in a directory holding tree/; writes A.ZIP
};

const Maker kMakers[] = {
    {"zip_stored", "zip -q -0 -r A.ZIP tree"},
    {"zip_deflated", "zip -q -9 -r A.ZIP tree"},
    {"zip_files_only", "zip -q -j -D A.ZIP tree/a.txt tree/sub/b.bin"},
    {"zip_with_comment", "zip -q -r A.ZIP tree && echo 'an old comment' | zip -q -z A.ZIP"},
    {"python_zip64", "@zip64"},
    {"python_descriptor", "@descriptor"},
    {"python_other_case", "@cases"},
    // Zip64 fields and end records that no size needs (a consistency-checking reader refuses
    // some of these: a local header's version raised by its Zip64 field alone, sizes carried
    // before a data descriptor).
    {"zip_zip64_fields", "zip -q -r -fz A.ZIP tree"},
    {"zip_zip64_fields_piped", "zip -q -r -fz - tree > A.ZIP"},
    {"bsdtar_zip64_fields", "bsdtar -c -f A.ZIP --format zip --options zip:zip64 tree"},
    {"bsdtar_zip64_fields_stored",
     "bsdtar -c -f A.ZIP --format zip --options zip:zip64 --options zip:compression=store tree"},
};

class Stamping : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "tree/sub");
    WriteFile(dir_ / "tree/a.txt", "some text\n");
    std::string random(200000, '\0');
    std::mt19937 engine(7);
    for (char& c : random) c = static_cast<char>(engine());
    WriteFile(dir_ / "tree/sub/b.bin", random);
    WriteFile(dir_ / "RUK.PRO", "");
    const std::string command = GetParam().command;
    const RunResult made =
        command[0] == '@' ? RunTool(ZipCheck({"make", command.substr(1), "A.ZIP"}), dir_.path())
                          : Shell(command, dir_.path());
    ASSERT_EQ(made.status, 0) << made.output;
    std::filesystem::copy_file(dir_ / "A.ZIP", dir_ / "OLD.ZIP");
  }
  TempDir dir_;
};

TEST_P(Stamping, AddsMarkerAndCommentKeepingEveryEntry) {
  const RunResult stamp = RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir_.path());
  EXPECT_EQ(stamp.status, 0) << stamp.output;
  const RunResult again = RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir_.path());
  EXPECT_EQ(again.status, 0) << again.output;
  const RunResult comment =
      RunTool({kPkzip, "-z", "./A.ZIP"}, dir_.path(), "first line\nsecond line\n\x1a ignored");
  EXPECT_EQ(comment.status, 0) << comment.output;

  const RunResult test = Shell("unzip -tq A.ZIP", dir_.path());
  EXPECT_EQ(test.status, 0) << test.output;
  const RunResult names = Shell("unzip -Z1 A.ZIP | grep -c '^RUK.PRO$'", dir_.path());
  EXPECT_EQ(names.output, "1\n");
  const RunResult shown = Shell("unzip -z A.ZIP | tail -n +2", dir_.path());
  EXPECT_EQ(shown.output, "first line\nsecond line\n");
  const RunResult kept = RunTool(ZipCheck({"same", "OLD.ZIP", "A.ZIP"}), dir_.path());
  EXPECT_EQ(kept.status, 0) << kept.output;

  const RunResult cleared = RunTool({kPkzip, "-z", "./A.ZIP"}, dir_.path());
  EXPECT_EQ(cleared.status, 0) << cleared.output;
  EXPECT_EQ(Shell("unzip -z A.ZIP | tail -n +2", dir_.path()).output, "");
  EXPECT_EQ(RunTool(ZipCheck({"same", "OLD.ZIP", "A.ZIP"}), dir_.path()).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Makers, Stamping, ::testing::ValuesIn(kMakers),
                         [](const auto& test_info) { return std::string(test_info.param.label); });

class Archiver : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "RUK.PRO", "");
    WriteFile(dir_ / "a.txt", "text");
    ASSERT_EQ(Shell("zip -q A.ZIP a.txt", dir_.path()).status, 0);
    before_ = ReadFile(dir_ / "A.ZIP");
  }
  // Only the files the test made: a failure leaves no temporary file behind.
  void ExpectNothingLeftOver(std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(dir_.path()), expected);
  }
  TempDir dir_;
  std::string before_;
};

// An archive naming an entry twice (as tools that append without checking leave them) is
// stamped and given a comment like any other: every entry kept, in order, as it was.
TEST(ArchiverOnRepeatedNames, EveryEntryKeptThroughStampAndComment) {
  TempDir dir;
  WriteFile(dir / "make.py",
            "import zipfile, warnings\nwarnings.simplefilter('ignore')\n"
            "with zipfile.ZipFile('A.ZIP', 'w') as z:\n"
            "  z.writestr('DUP.COM', b'first' * 100)\n"
            "  z.writestr('other.txt', b'o')\n"
            "  z.writestr('DUP.COM', b'second')\n");
  WriteFile(dir / "list.py",
            "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
            "for i in z.infolist(): print(i.filename, i.CRC, i.compress_size, z.read(i))\n");
  WriteFile(dir / "RUK.PRO", "");
  ASSERT_EQ(Shell("python3 make.py", dir.path()).status, 0);
  const std::string before = Shell("python3 list.py A.ZIP", dir.path()).output;
  const RunResult stamp = RunTool({kPkzip, "-!a", "A.ZIP", "RUK.PRO"}, dir.path());
  EXPECT_EQ(stamp.status, 0) << stamp.output;
  const RunResult comment = RunTool({kPkzip, "-z", "A.ZIP"}, dir.path(), "checked\r\n");
  EXPECT_EQ(comment.status, 0) << comment.output;
  EXPECT_EQ(Shell("python3 list.py A.ZIP", dir.path()).output, before + "RUK.PRO 0 0 b''\n");
  EXPECT_EQ(Shell("unzip -tq A.ZIP", dir.path()).status, 0);
}

TEST_F(Archiver, RefusesTooLongCommentAndLeavesArchive) {
  const RunResult run = RunTool({kPkzip, "-z", "./A.ZIP"}, dir_.path(), std::string(65536, 'c'));
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("A.ZIP"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFile(dir_ / "A.ZIP"), before_);
  const RunResult longest =
      RunTool({kPkzip, "-z", "./A.ZIP"}, dir_.path(), std::string(65535, 'c'));
  EXPECT_EQ(longest.status, 0) << longest.output;
  ExpectNothingLeftOver({"A.ZIP", "RUK.PRO", "a.txt"});
}

TEST_F(Archiver, RefusesUnknownOptionsAndMissingNames) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-x", "./A.ZIP", "./RUK.PRO"}, {"-!a", "./A.ZIP"}, {"-z"}, {}}) {
    std::vector<std::string> argv{kPkzip};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult run = RunTool(argv, dir_.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
  }
  EXPECT_EQ(RunTool({kPkzip, "--help"}, dir_.path()).status, 0);
  EXPECT_EQ(ReadFile(dir_ / "A.ZIP"), before_);
}

// libzip cannot rewrite an archive that names an entry twice: refused in words, untouched.
TEST_F(Archiver, CreatesMissingArchiveAndTakesDashNamesAfterDoubleDash) {
  WriteFile(dir_ / "-odd", "dash");
  const RunResult run = RunTool({kPkzip, "-!a", "--", "-NEW.ZIP", "-odd"}, dir_.path());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Shell("unzip -p ./-NEW.ZIP '[-]odd'", dir_.path()).output, "dash");
}

TEST_F(Archiver, EmptyArchiveKeepsItsEndRecordAndGetsComment) {
  WriteFile(dir_ / "E.ZIP", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  const RunResult run = RunTool({kPkzip, "-z", "./E.ZIP"}, dir_.path(), "note");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(dir_ / "E.ZIP"),
            std::string("PK\x05\x06", 4) + std::string(16, '\0') + std::string("\x04\0note", 6));
}

TEST_F(Archiver, CommentKeepsEntriesAndDirectoryAsStored) {
  // A zero date, which a rewrite of the directory would turn into a real one.
  std::string bytes = before_;
  const std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
  ASSERT_NE(central, std::string::npos);
  bytes.replace(10, 4, std::string(4, '\0'));
  bytes.replace(central + 12, 4, std::string(4, '\0'));
  WriteFile(dir_ / "A.ZIP", bytes);
  const RunResult run = RunTool({kPkzip, "-z", "./A.ZIP"}, dir_.path(), "note");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(ReadFile(dir_ / "A.ZIP"),
            bytes.substr(0, bytes.size() - 2) + std::string("\x04\0note", 6));
  ExpectNothingLeftOver({"A.ZIP", "RUK.PRO", "a.txt"});
}

// The stamp and the comment written here never load libzip (it costs more to load than they
// take on a small archive); a rewrite does. The dynamic loader names every file it loads.
TEST_F(Archiver, LoadsLibzipOnlyForARewrite) {
  const auto loads_libzip = [this](const std::string& arguments, int status = 0) {
    const RunResult run =
        Shell("LD_DEBUG=files " + testing::ShellQuote(kPkzip) + " " + arguments + " 2>LOADED.TXT",
              dir_.path());
    EXPECT_EQ(run.status, status) << arguments << ": " << run.output;
    const std::string loaded = ReadFile(dir_ / "LOADED.TXT");
    std::filesystem::remove(dir_ / "LOADED.TXT");
    EXPECT_NE(loaded.find("PKZIP"), std::string::npos) << "LD_DEBUG not followed: " << loaded;
    return loaded.find("libzip") != std::string::npos;
  };
  EXPECT_FALSE(loads_libzip("-!a ./A.ZIP ./RUK.PRO"));
  EXPECT_FALSE(loads_libzip("-z ./A.ZIP </dev/null"));
  EXPECT_FALSE(loads_libzip("-z ./A.ZIP <./a.txt"));
  // Nor does a refusal of what is not an archive.
  WriteFile(dir_ / "NOT.ZIP", std::string(100, 'x'));
  EXPECT_FALSE(loads_libzip("-!a ./NOT.ZIP ./RUK.PRO", 1));
  std::filesystem::remove(dir_ / "NOT.ZIP");
  // RUK.PRO is there now: it is replaced, which libzip does.
  EXPECT_TRUE(loads_libzip("-!a ./A.ZIP ./RUK.PRO"));
  EXPECT_EQ(Shell("unzip -Z1 A.ZIP", dir_.path()).output, "a.txt\nRUK.PRO\n");
}

TEST_F(Archiver, KeepsModeAndOwner) {
  ASSERT_EQ(chmod((dir_ / "A.ZIP").c_str(), 0640), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(chown((dir_ / "A.ZIP").c_str(), 65534, 65534), 0);
  }
  struct stat old_stat {};
  stat((dir_ / "A.ZIP").c_str(), &old_stat);
  ASSERT_EQ(RunTool({kPkzip, "-!a", "./A.ZIP", "./RUK.PRO"}, dir_.path()).status, 0);
  struct stat new_stat {};
  stat((dir_ / "A.ZIP").c_str(), &new_stat);
  EXPECT_NE(new_stat.st_ino, old_stat.st_ino);
  EXPECT_EQ(new_stat.st_mode, old_stat.st_mode);
  EXPECT_EQ(new_stat.st_uid, old_stat.st_uid);
  EXPECT_EQ(new_stat.st_gid, old_stat.st_gid);
}

TEST_F(Archiver, RefusesWhatIsNotAnArchiveAndLeavesIt) {
  WriteFile(dir_ / "TEXT.ZIP", "this is not a zip archive at all");
  WriteFile(dir_ / "CUT.ZIP", before_.substr(0, before_.size() - 10));
  WriteFile(dir_ / "EMPTY.ZIP", "");
  ASSERT_EQ(mkfifo((dir_ / "FIFO.ZIP").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir_ / "DIR.ZIP").c_str(), 0755), 0);
  ASSERT_EQ(symlink("A.ZIP", (dir_ / "LINK.ZIP").c_str()), 0);
  for (const char* name : {"TEXT.ZIP", "CUT.ZIP", "EMPTY.ZIP", "FIFO.ZIP", "DIR.ZIP", "LINK.ZIP"}) {
    const std::string path = std::string("./") + name;
    const std::string old = ReadFile(dir_ / name);
    const RunResult stamp = RunTool({kPkzip, "-!a", path, "./RUK.PRO"}, dir_.path());
    EXPECT_NE(stamp.status, 0) << name;
    EXPECT_NE(stamp.output.find(name), std::string::npos) << stamp.output;
    const RunResult comment = RunTool({kPkzip, "-z", path}, dir_.path(), "x");
    EXPECT_NE(comment.status, 0) << name;
    EXPECT_EQ(ReadFile(dir_ / name), old) << name;
  }
  EXPECT_EQ(ReadFile(dir_ / "A.ZIP"), before_);
  ExpectNothingLeftOver({"A.ZIP", "CUT.ZIP", "DIR.ZIP/", "EMPTY.ZIP", "FIFO.ZIP", "LINK.ZIP",
                         "RUK.PRO", "TEXT.ZIP", "a.txt"});
}

// A Zip64 size 4 GiB out for a stored entry of a few bytes (local header and directory alike,
// as in libarchive's test archive): a value that needs Zip64 is not judged as one no size
// needs, and the archive is refused as it is, whichever way it would be changed.
TEST_F(Archiver, RefusesAZip64SizeFourGibOutAndLeavesIt) {
  ASSERT_EQ(Shell("zip -q -0 -fz - a.txt > Z.ZIP && python3 -c \"import struct; "
                  "d = bytearray(open('Z.ZIP', 'rb').read()); "
                  "f = [i for i in range(len(d)) if d[i:i + 4] == b'\\x01\\x00\\x10\\x00'][0] + 4; "
                  "c = d.rindex(b'\\x01\\x00\\x08\\x00') + 4; "
                  "[d.__setitem__(slice(i, i + 8), struct.pack('<Q', struct.unpack('<Q', "
                  "d[i:i + 8])[0] + (1 << 32))) for i in (f, c)]; "
                  "open('Z.ZIP', 'wb').write(d)\"",
                  dir_.path())
                .status,
            0);
  const std::string before = ReadFile(dir_ / "Z.ZIP");
  const RunResult stamp = RunTool({kPkzip, "-!a", "./Z.ZIP", "./RUK.PRO"}, dir_.path());
  EXPECT_EQ(stamp.status, 1) << stamp.output;
  EXPECT_NE(stamp.output.find("Z.ZIP not changed"), std::string::npos) << stamp.output;
  const RunResult comment = RunTool({kPkzip, "-z", "./Z.ZIP"}, dir_.path(), "x");
  EXPECT_EQ(comment.status, 1) << comment.output;
  EXPECT_EQ(ReadFile(dir_ / "Z.ZIP"), before);
  ExpectNothingLeftOver({"A.ZIP", "RUK.PRO", "Z.ZIP", "a.txt"});
}

TEST_F(Archiver, AddsOnlyARegularFileNeverThroughALink) {
  const TempDir outside;
  WriteFile(outside / "secret.txt", "the secret");
  ASSERT_EQ(mkdir((dir_ / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir_ / "FIFO").c_str(), 0644), 0);
  ASSERT_EQ(symlink((outside / "secret.txt").c_str(), (dir_ / "LINK.PRO").c_str()), 0);
  ASSERT_EQ(symlink("SUB", (dir_ / "DIRLINK").c_str()), 0);
  struct Case {
    std::vector<std::string> files;  // the last one is refused
    const char* why;
  };
  const Case cases[] = {
      {{"./LINK.PRO"}, "./LINK.PRO: a symbolic link, not a regular file"},
      {{"./a.txt", "./LINK.PRO"}, "./LINK.PRO: a symbolic link, not a regular file"},
      {{"./DIRLINK"}, "./DIRLINK: a symbolic link, not a regular file"},
      {{"./FIFO"}, "./FIFO: not a regular file"},
      {{"./a.txt", "./SUB"}, "./SUB: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> argv{kPkzip, "-!a", "./A.ZIP"};
    argv.insert(argv.end(), c.files.begin(), c.files.end());
    const RunResult run = RunTool(argv, dir_.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    EXPECT_EQ(ReadFile(dir_ / "A.ZIP"), before_);
  }
  ExpectNothingLeftOver({"A.ZIP", "DIRLINK", "FIFO", "LINK.PRO", "RUK.PRO", "SUB/", "a.txt"});
}

TEST_F(Archiver, RefusesArchiveWithoutWritePermissionForUnprivilegedUser) {
  if (access("/usr/bin/setpriv", X_OK) != 0 || geteuid() != 0)
    GTEST_SKIP() << "needs setpriv as root";
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir_ / "A.ZIP").c_str(), 0444), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-!a", "./A.ZIP", "./RUK.PRO"}, {"-z", "./A.ZIP"}}) {
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", kPkzip};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult run = RunTool(argv, dir_.path(), "comment");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("A.ZIP"), std::string::npos) << run.output;
  }
  EXPECT_EQ(ReadFile(dir_ / "A.ZIP"), before_);
  ExpectNothingLeftOver({"A.ZIP", "RUK.PRO", "a.txt"});
}

TEST_F(Archiver, FullFilesystemLeavesArchiveAsItWas) {
  TempDir mount_point;
  if (geteuid() != 0 || mount("tmpfs", mount_point.path().c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small filesystem here";
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{mount_point.path()};
  std::string random(600000, '\0');
  std::mt19937 engine(3);
  for (char& c : random) c = static_cast<char>(engine());
  WriteFile(dir_ / "big.bin", random);
  WriteFile(mount_point / "RUK.PRO", "");
  ASSERT_EQ(
      Shell("zip -q -0 B.ZIP big.bin && mv B.ZIP " + testing::ShellQuote(mount_point.path() + "/"),
            dir_.path())
          .status,
      0);
  const std::string old = ReadFile(mount_point / "B.ZIP");
  const RunResult stamp = RunTool({kPkzip, "-!a", "./B.ZIP", "./RUK.PRO"}, mount_point.path());
  EXPECT_NE(stamp.status, 0) << stamp.output;
  const RunResult comment = RunTool({kPkzip, "-z", "./B.ZIP"}, mount_point.path(), "comment");
  EXPECT_NE(comment.status, 0) << comment.output;
  EXPECT_EQ(ReadFile(mount_point / "B.ZIP"), old);
  EXPECT_EQ(TreeOf(mount_point.path()), (std::vector<std::string>{"B.ZIP", "RUK.PRO"}));
}

TEST_F(Archiver, KilledAnywhereLeavesOldOrNewArchive) {
  std::string random(20 << 20, '\0');
  std::mt19937 engine(5);
  for (char& c : random) c = static_cast<char>(engine());
  WriteFile(dir_ / "big.bin", random);
  ASSERT_EQ(Shell("zip -q -0 K.ZIP big.bin && cp K.ZIP NEW.ZIP", dir_.path()).status, 0);
  const std::string old = ReadFile(dir_ / "K.ZIP");
  ASSERT_EQ(RunTool({kPkzip, "-!a", "./NEW.ZIP", "./RUK.PRO"}, dir_.path()).status, 0);
  const std::string stamped = ReadFile(dir_ / "NEW.ZIP");
  std::mt19937 delays(11);
  for (int round = 0; round < 20; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      execl(kPkzip.c_str(), kPkzip.c_str(), "-!a", "./K.ZIP", "./RUK.PRO",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delays() % 60000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const std::string now = ReadFile(dir_ / "K.ZIP");
    EXPECT_TRUE(now == old || now == stamped) << "round " << round;
    WriteFile(dir_ / "K.ZIP", old);
  }
}

}  // namespace
}  // namespace ruk::tools_test
